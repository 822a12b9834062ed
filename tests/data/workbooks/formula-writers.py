#!/usr/bin/python3
# Writes the workbooks whose formula results depend on their writer, beside
# this script:
#   /usr/bin/python3 formula-writers.py
# with python3-xlsxwriter 3.0.2, LibreOffice Calc 7.4 (libreoffice-calc-nogui)
# and gnumeric 1.12.55 (ssconvert). Each book begins as an XlsxWriter file
# (every formula's result saved as 0, computing asked for on opening), then:
#   calc-converted-*      soffice --convert-to, which does not compute it
#   gnumeric-converted-*  ssconvert, which does not compute it either
#   calc-recalc-*         soffice --convert-to with a profile that makes Calc
#                         compute every formula as it loads the file
#   gnumeric-recalc-*     ssconvert --recalc
# Neither LibreOffice nor gnumeric marks in the file whether it computed
# before saving: what tells is a formula that gives text holding a number.
import os
import shutil
import subprocess
import tempfile

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = tempfile.mkdtemp(prefix='formula-writers-')


def out(name):
    return os.path.join(HERE, name)


def book(name, header, rows, formats=None):
    """An XlsxWriter book: rows of values, a text beginning with "=" a formula."""
    path = os.path.join(WORK, name + '.xlsx')
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet('档案')
    date = wb.add_format({'num_format': 'yyyy-mm-dd'})
    ws.write_row(0, 0, header)
    for r, row in enumerate(rows, 1):
        for c, v in enumerate(row):
            if formats and formats.get(c) == 'date' and not isinstance(v, str):
                ws.write_number(r, c, v, date)
            else:
                ws.write(r, c, v)
    wb.close()
    return path


# Texts, numbers and sums by formula (the file behind a .xlsx that keeps 0
# for every formula after a conversion).
texts = book('texts', ['档案编号', '序号', '档案名称', '存放位置', '金额', '页数', '备注', '合计'], [
    ['="DA-"&ROW()-1', n, '="关于第"&B%d&"号文件"' % (n + 1), '=IF(B%d>2,"二号库","一号库")' % (n + 1),
     '=B%d*1.5+0.25' % (n + 1), '=LEN(C%d)' % (n + 1),
     '=LEFT(C%d,3)&RIGHT(C%d,2)&MID(C%d,4,1)' % (n + 1, n + 1, n + 1), '=SUM($B$2:B%d)' % (n + 1)]
    for n in range(1, 9)])

# A text by IF over a date, numbers and a text joined to a number, and one
# error (#N/A): after a conversion every result is 0 but the error's.
mixed = book('mixed', ['档案名称', '日期', '类别', '件数', '金额', '件号', '核对'], [
    ['合同甲', 45352, '=IF(B2>DATE(2024,3,3),"","早期")', 1, '=D2*1.5', '="第"&D2&"件"', '=NA()'],
    ['合同乙', 45353, '=IF(B3>DATE(2024,3,3),"","早期")', 3, '=D3*1.5', '="第"&D3&"件"', 'x'],
    ['合同丙', 45354, '=IF(B4>DATE(2024,3,3),"","早期")', 6, '=D4*1.5', '="第"&D4&"件"', 'x'],
    ['合同丁', 45355, '=IF(B5>DATE(2024,3,3),"","早期")', 8, '=D5*1.5', '="第"&D5&"件"', 'x'],
], formats={1: 'date'})

# Numbers only: zeros that IF and VLOOKUP give, beside numbers that are not
# 0; VLOOKUP's table in the last two columns.
numbers = book('numbers', ['档案名称', '件数', '金额', '单价', '键', '值'], [
    ['合同%d' % n, n, '=IF(B%d>2,B%d*10,0)' % (n + 1, n + 1), '=VLOOKUP(B%d,$E$2:$F$6,2,FALSE)' % (n + 1),
     n, 0 if n < 3 else n + 4]
    for n in range(1, 6)])

# A text longer than one record holds: gnumeric goes on with the bytes of
# the STRING record in CONTINUE records, in the middle of a character.
long_texts = book('long', ['档案名称', '长文字', '短文字'], [
    ['长的一', '=REPT("档",5000)', '=REPT("a",9000)&"z"'],
    ['长的二', '="第"&ROW()&"号"', '="x"'],
])

# The functions computed besides (VLOOKUP exact and nearest below, IFERROR,
# AND, OR, NOT, MOD, ABS, INT, ROUND, COUNT, COUNTA, MAX, MIN, TRIM, UPPER,
# LOWER, ISBLANK) over texts in either case, an empty cell, amounts whose
# rounding lies on a binary fraction's edge (2.675) and on an exact half;
# the lookup tables in the last four columns.
lookup_keys = ['ab', 'CD', ' 二号  库 ', 'Ef', None, '甲']
amounts = [2.675, 1.005, -3.5, 12.345, 0.125, 7.45]
lookups = book('lookups', ['档案名称', '件数', '类别', '金额', '类别名', '编码', '档次', '有名', '且', '或', '非',
                           '余数', '绝对值', '取整', '两位', '半数', '计数', '非空', '最大', '最小', '去空格',
                           '大写', '小写', '空否', '键', '名', '号', '码'], [
    ['合同%d' % n, n, lookup_keys[n - 1] if lookup_keys[n - 1] is not None else '', amounts[n - 1]]
    + [f.replace('#', str(n + 1)) for f in [
        '=VLOOKUP(C#,$Y$2:$Z$5,2,FALSE)', '=VLOOKUP(B#,$AA$2:$AB$5,2,0)', '=VLOOKUP(B#+0.5,$AA$2:$AB$5,2)',
        '=IFERROR(VLOOKUP(C#,$Y$2:$Z$5,2,FALSE),"无")', '=AND(B#>1,B#<5)', '=OR(B#=1,B#=6)', '=NOT(B#>3)',
        '=MOD(B#*7,4)', '=ABS(D#)', '=INT(D#)', '=ROUND(D#,2)', '=ROUND(B#*1.5,0)', '=COUNT($B$2:$D$7)',
        '=COUNTA($C$2:$C$7)', '=MAX($D$2:$D$7)', '=MIN($D$2:$D$7)', '=TRIM(C#)', '=UPPER(C#)', '=LOWER(C#)',
        '=ISBLANK(C#)']]
    + ([['AB', '甲类', 1, 0], ['cd', '乙类', 2, 20], ['ef', '丙类', 4, 0], ['甲', '丁类', 6, 60]][n - 1] if n <= 4 else [])
    for n in range(1, 7)])

# Numbers only, by INDEX (not computed here): zeros only the writer can
# vouch for.
index = book('index', ['档案名称', '件数', '单价', '键', '值'], [
    ['合同%d' % n, n, '=INDEX($E$2:$E$6,B%d)' % (n + 1), n, 0 if n < 3 else n + 4]
    for n in range(1, 6)])

# VLOOKUP whose table stands on a second sheet (its name quoted where it
# must be; the whole columns in the last column), beside a text formula (so that a conversion shows it computed
# nothing) and numbers with real zeros.
def other_sheet_book():
    path = os.path.join(WORK, 'othersheet.xlsx')
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet('档案')
    codes = wb.add_worksheet('代码 表')
    ws.write_row(0, 0, ['档案名称', '键', '类别', '单价', '说明', '整列'])
    for n in range(1, 6):
        ws.write_row(n, 0, ['合同%d' % n, ['a', 'B', 'c', 'd', 'x'][n - 1],
                            "=VLOOKUP(B%d,'代码 表'!$A$2:$C$5,2,FALSE)" % (n + 1),
                            "=VLOOKUP(B%d,'代码 表'!$A$2:$C$5,3,0)" % (n + 1), '="第"&ROW()&"行"',
                            "=VLOOKUP(B%d,'代码 表'!$A:$C,3,FALSE)" % (n + 1)])
    codes.write_row(0, 0, ['键', '类别', '单价'])
    for r, row in enumerate([['A', '甲类', 0], ['b', '乙类', 12.5], ['C', '丙类', 0], ['D', '丁类', 40]], 1):
        codes.write_row(r, 0, row)
    wb.close()
    return path


other_sheet = other_sheet_book()


def soffice(profile, fmt, src, outdir):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + os.path.join(WORK, profile), '--headless',
                    '--convert-to', fmt, '--outdir', outdir, src],
                   check=True, cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ssconvert(src, dst, recalc=False):
    subprocess.run(['ssconvert'] + (['--recalc'] if recalc else []) + [src, dst],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# A profile that makes Calc compute every formula of an .xlsx as it loads it.
RECALC = os.path.join(WORK, 'recalc', 'user')
os.makedirs(RECALC)
with open(os.path.join(RECALC, 'registrymodifications.xcu'), 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
            'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
            '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
            '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>\n'
            '</oor:items>\n')
for sub in ['plain', 'computed']:
    os.makedirs(os.path.join(WORK, sub))


def calc(profile, fmt, src, name):
    """soffice --convert-to into its own folder, kept as `name`."""
    outdir = os.path.join(WORK, 'plain' if profile == 'plainprofile' else 'computed')
    soffice(profile, fmt, src, outdir)
    base = os.path.splitext(os.path.basename(src))[0]
    shutil.copy(os.path.join(outdir, base + '.' + fmt), out(name))


calc('plainprofile', 'xlsx', texts, 'calc-converted-texts.xlsx')
ssconvert(texts, out('gnumeric-converted-texts.xlsx'))
calc('plainprofile', 'xls', mixed, 'calc-converted-mixed.xls')
calc('recalc', 'xls', numbers, 'calc-recalc-numbers.xls')
ssconvert(numbers, out('gnumeric-recalc-numbers.xls'), recalc=True)
ssconvert(long_texts, out('gnumeric-long-text.xls'), recalc=True)
calc('plainprofile', 'xls', lookups, 'calc-converted-lookups.xls')
calc('plainprofile', 'xlsx', lookups, 'calc-converted-lookups.xlsx')
ssconvert(lookups, out('gnumeric-converted-lookups.xls'))
ssconvert(index, out('gnumeric-recalc-index.xls'), recalc=True)
calc('recalc', 'xlsx', index, 'calc-recalc-index.xlsx')
calc('plainprofile', 'xls', other_sheet, 'calc-converted-other-sheet.xls')
ssconvert(other_sheet, out('gnumeric-converted-other-sheet.xls'))


def shown(src, name):
    """LibreOffice's view of a book once it has computed it, each cell as it
    shows it (its first sheet): what the tests expect."""
    soffice('recalc', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true', src,
            os.path.join(WORK, 'computed'))
    shutil.copy(os.path.join(WORK, 'computed', os.path.splitext(os.path.basename(src))[0] + '.csv'), out(name))


shown(lookups, 'calc-lookups-shown.csv')
shown(other_sheet, 'calc-other-sheet-shown.csv')
shutil.rmtree(WORK)
