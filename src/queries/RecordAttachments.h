#pragma once
// The document and picture lists that the record viewer and the query
// windows open over the current row of one of their data sets, always
// read-only: the list writes nothing (no cached updates to apply) and offers
// no adding, changing or deleting, while viewing and exporting stay.
class DataSet;
class QWidget;

// The electronic documents / pictures of the archive record at the current
// row of `master` (its ARCHIVE_RECORD_ID), shown modally over `owner`.
void ShowRecordDocuments(QWidget *owner, DataSet *master);
void ShowRecordPictures(QWidget *owner, DataSet *master);
// The same for the detail record at the current row (its DETAIL_RECORD_ID).
void ShowDetailDocuments(QWidget *owner, DataSet *detail);
void ShowDetailPictures(QWidget *owner, DataSet *detail);
