# Writes calc-hidden-sheets.xlsx: a hidden and a very hidden sheet before
# the first sheet a user sees; LibreOffice Calc converts it to .xls.
import openpyxl
wb = openpyxl.Workbook()
hidden = wb.active
hidden.title = '隐藏'
hidden.append(['编号', '名称'])
hidden.append(['H-1', '隐藏的'])
hidden.sheet_state = 'hidden'
very = wb.create_sheet('很隐藏')
very.append(['编号', '名称'])
very.append(['V-1', '很隐藏的'])
very.sheet_state = 'veryHidden'
shown = wb.create_sheet('档案')
shown.append(['编号', '名称'])
shown.append(['S-1', '看得见的一'])
shown.append(['S-2', '看得见的二'])
wb.active = 2
wb.save('calc-hidden-sheets.xlsx')
