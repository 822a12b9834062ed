#!/usr/bin/python3
# Writes the formula-*, calc-formula-* and writer-shown-* workbooks beside
# this script:
#   /usr/bin/python3 formula-books.py
# with python3-openpyxl 3.0.9 and python3-xlsxwriter 3.0.2, and LibreOffice
# Calc 7.4 (libreoffice-calc-nogui) for the .xls files: once converting
# without computing (soffice --convert-to xls), once converting with a
# profile that makes Calc compute every formula as it loads the file.
import os
import shutil
import subprocess
import tempfile

import openpyxl
import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = tempfile.mkdtemp(prefix='formula-books-')
PROFILE = 'file://' + os.path.join(WORK, 'profile')


def out(name):
    return os.path.join(HERE, name)


# Formulas without a saved result, as the two libraries write them: openpyxl
# leaves <v> empty, XlsxWriter writes <v>0</v>; both ask to be computed on
# opening (fullCalcOnLoad). Joins of texts and cells are computed by the
# reader; B3*1.5 is not (its row fails); E4 refers to E2, itself a formula.
ROWS = [
    ['档案编号', '序号', '档案名称', '备注', '金额'],
    ['OP-1', 1, '="关于第"&B2&"号文件"', '=CONCATENATE(A2,"备注")', '=1.5'],
    ['OP-2', 2, '="关于第"&B3&"号文件"', '=CONCATENATE(A3,"备注")', '=B3*1.5'],
    ['OP-3', 3, '="关于第"&B4&"号文件"', '=CONCATENATE(A4,"备注")', '=E2'],
]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '档案'
for row in ROWS:
    ws.append(row)
wb.save(out('formula-openpyxl.xlsx'))

wb = xlsxwriter.Workbook(out('formula-xlsxwriter.xlsx'))
ws = wb.add_worksheet('档案')
for r, row in enumerate(ROWS):
    for c, v in enumerate(row):
        ws.write(r, c, v)  # a text beginning with "=" is written as a formula
wb.close()

# Converted by Calc without computing: every formula's result is saved as 0.
uncomputed = os.path.join(WORK, 'calc-formula-uncomputed.xlsx')
wb = xlsxwriter.Workbook(uncomputed)
ws = wb.add_worksheet('档案')
ws.write_row(0, 0, ['编号', '档案名称', '金额', '错误', '备注', '类别', '类别名称'])
for i in range(1, 4):
    r = i + 1
    ws.write_formula(i, 0, '=ROW()-1')
    ws.write_formula(i, 1, '="第"&A%d&"号文件"' % r)
    ws.write_number(i, 2, i * 1.5)
    ws.write_formula(i, 3, '=1/0')
    ws.write_formula(i, 4, '="x"&D%d' % r)
    ws.write_string(i, 5, 'T-%d' % i)
    ws.write_formula(i, 6, '=F%d&"号"' % r)
wb.close()

# Computed by Calc and saved: zeros that are results, next to texts that
# show the writer saved results; and a sheet whose every result is 0.
computed = os.path.join(WORK, 'calc-formula-zeros.xlsx')
wb = xlsxwriter.Workbook(computed)
ws = wb.add_worksheet('档案')
ws.write_row(0, 0, ['件数', '金额', '档案名称'])
for i in range(1, 5):
    r = i + 1
    ws.write_number(i, 0, i)
    ws.write_formula(i, 1, '=IF(A%d>2,A%d*10,0)' % (r, r))
    ws.write_formula(i, 2, '="第"&A%d&"号"' % r)
wb.close()
only_zeros = os.path.join(WORK, 'calc-formula-only-zeros.xlsx')
wb = xlsxwriter.Workbook(only_zeros)
ws = wb.add_worksheet('档案')
ws.write_row(0, 0, ['档案名称', '件数', '金额'])
for i in range(1, 3):
    r = i + 1
    ws.write_string(i, 0, '合同%d' % i)
    ws.write_number(i, 1, i)
    ws.write_formula(i, 2, '=IF(B%d>2,B%d*10,0)' % (r, r))
wb.close()

# Values as the spreadsheet shows them: a date format on a date with a time
# of day, a time format on the last part of a second.
shown = out('writer-shown-values.xlsx')
wb = xlsxwriter.Workbook(shown)
ws = wb.add_worksheet('档案')
date = wb.add_format({'num_format': 'yyyy-mm-dd'})
time_ = wb.add_format({'num_format': 'hh:mm:ss'})
stamp = wb.add_format({'num_format': 'yyyy-mm-dd hh:mm:ss'})
ws.write_row(0, 0, ['档案名称', '日期', '时间', '时刻'])
ws.write_row(1, 0, ['合同甲'])
ws.write_number(1, 1, 45356.5, date)
ws.write_number(1, 2, 0.999999, time_)
ws.write_number(1, 3, 45356.999999, stamp)
ws.write_row(2, 0, ['合同乙'])
ws.write_number(2, 1, 45356.9999999, date)
ws.write_number(2, 2, 0.5 + 1 / 86400, time_)
ws.write_number(2, 3, 45356 + 0.5 + 1 / 86400, stamp)
wb.close()

# A column of values to the right of the header's last title.
wb = xlsxwriter.Workbook(out('writer-untitled-column.xlsx'))
ws = wb.add_worksheet('档案')
ws.write_row(0, 0, ['档案编号', '档案名称'])
ws.write_row(1, 0, ['U-1', '合同甲', '没有标题的值'])
ws.write_row(2, 0, ['U-2', '合同乙', '又一个', '再一个'])
ws.write_row(3, 0, ['U-3', '合同丙'])
wb.close()


def soffice(*args):
    subprocess.run(['soffice', '-env:UserInstallation=' + PROFILE, '--headless'] + list(args),
                   check=True, cwd=WORK, stdout=subprocess.DEVNULL)


soffice('--convert-to', 'xls', '--outdir', WORK, uncomputed, shown)
shutil.copy(os.path.join(WORK, 'calc-formula-uncomputed.xls'), out('calc-formula-uncomputed.xls'))
shutil.copy(os.path.join(WORK, 'writer-shown-values.xls'), out('calc-shown-values.xls'))

# Computed and saved: the same conversion with a profile that sets Calc to
# recalculate every formula of an .xlsx as it loads it.
RECALC = os.path.join(WORK, 'recalc', 'user')
os.makedirs(RECALC)
with open(os.path.join(RECALC, 'registrymodifications.xcu'), 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
            'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
            '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
            '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
            '</oor:items>\n')
PROFILE = 'file://' + os.path.join(WORK, 'recalc')
os.makedirs(os.path.join(WORK, 'computed'))
soffice('--convert-to', 'xls', '--outdir', os.path.join(WORK, 'computed'), computed, only_zeros)
for name in ['calc-formula-zeros.xls', 'calc-formula-only-zeros.xls']:
    shutil.copy(os.path.join(WORK, 'computed', name), out(name))
shutil.rmtree(WORK)
