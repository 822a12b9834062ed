#!/usr/bin/python3
# Writes the writer-*.xlsx workbooks beside this script with the Python
# libraries Debian 12 ships (python3-xlsxwriter 3.0.2, python3-openpyxl 3.0.9):
#   /usr/bin/python3 writer-books.py
import datetime
import os

import openpyxl
import xlsxwriter
from openpyxl.formatting.rule import Rule
from openpyxl.styles import Font
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.styles.numbers import NumberFormat

HERE = os.path.dirname(os.path.abspath(__file__))
DAY = 86400.0


def at(day, seconds):
    """A date and time of day as a spreadsheet date serial (1900 system)."""
    return (day - datetime.date(1899, 12, 30)).days + seconds / DAY


# Numbers as XlsxWriter writes them: 16-digit archive numbers, the largest
# whole numbers a double holds exactly, and numbers that need 16 or 17 digits.
wb = xlsxwriter.Workbook(os.path.join(HERE, 'writer-long-numbers.xlsx'))
ws = wb.add_worksheet('编号')
numbers = [2024010100000001, 2024010100000002, 2024010100000003, -2024010100000001,
           9007199254740991, 1e15, 1e16, 0.1, 0.30000000000000004, 123456.78901234567,
           1e20, 1.5e-7, 0.0001]
ws.write_string(0, 0, '档案编号')
for i, v in enumerate(numbers, start=1):
    ws.write_number(i, 0, v)
wb.close()


def date_column(ws, cells, column=1):
    """Date cells formatted "yyyy-mm-dd" (openpyxl gives that format id 164)
    under a conditional format whose own number format reuses id 164."""
    for row, serial, fmt in cells:
        c = ws.cell(row=row, column=column, value=serial)
        c.number_format = fmt
    dxf = DifferentialStyle(font=Font(color='FF0000'),
                            numFmt=NumberFormat(numFmtId=164, formatCode='0.00'))
    letter = openpyxl.utils.get_column_letter(column)
    ws.conditional_formatting.add('%s2:%s%d' % (letter, letter, len(cells) + 1),
                                  Rule(type='cellIs', operator='greaterThan', formula=['0'], dxf=dxf))


# Dates whose time of day lies at the end of the day, as openpyxl writes them.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '日期'
ws['A1'] = '日期'
d = datetime.date(2023, 3, 15)
date_column(ws, [
    (2, at(d, 0), 'yyyy-mm-dd'),
    (3, at(d, 86399.6), 'yyyy-mm-dd'),
    (4, at(d, 86399.4), 'yyyy-mm-dd'),
    (5, at(d, 86399.9999), 'yyyy-mm-dd'),
    (6, at(d, 43200), 'yyyy-mm-dd'),
    (7, at(d, 86399.6), 'yyyy-mm-dd hh:mm:ss'),
], column=1)
wb.save(os.path.join(HERE, 'writer-dates.xlsx'))

# What an import reads: a hidden and a very hidden sheet before the sheet the
# clerk sees, which holds 16-digit archive numbers and dates as above.
wb = openpyxl.Workbook()
hidden = wb.active
hidden.title = '隐藏'
hidden.append(['档案编号', '档案名称', '日期'])
hidden.append(['H-1', '隐藏的记录', '2000-01-01'])
hidden.sheet_state = 'hidden'
very = wb.create_sheet('深度隐藏')
very.append(['档案编号', '档案名称', '日期'])
very.append(['V-1', '深度隐藏的记录', '2000-01-01'])
very.sheet_state = 'veryHidden'
ws = wb.create_sheet('档案')
ws.append(['档案编号', '档案名称', '日期'])
for i, name in enumerate(['合同甲', '合同乙', '合同丙'], start=2):
    ws.cell(row=i, column=1, value=2024010100000000 + i - 1)
    ws.cell(row=i, column=2, value=name)
date_column(ws, [(2, at(d, 86399.6), 'yyyy-mm-dd'), (3, at(d, 0), 'yyyy-mm-dd'),
                 (4, at(d, 86399.4), 'yyyy-mm-dd')], column=3)
wb.active = 2
wb.save(os.path.join(HERE, 'writer-import-cases.xlsx'))
