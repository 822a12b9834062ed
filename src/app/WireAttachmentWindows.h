#pragma once
// Wires the document and picture lists into the windows that open them
// through a seam: the detail record list's 电子文档 and 图片资料.
void WireAttachmentWindows();
