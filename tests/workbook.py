#!/usr/bin/python3
"""A second, independent reader and writer of workbooks for the tests: openpyxl (Debian's
python3-openpyxl), as a spreadsheet other than orvanta-cli sees them.

  workbook.py describe FILE                 prints the first sheet as JSON
  workbook.py set FILE OUT CELL KIND VALUE  sets CELL to VALUE and saves as OUT; KIND is text,
                                            number, date, formula, error, bool or blank (a cell
                                            with the text format and nothing in it)
  workbook.py part FILE OUT PART TEXT       FILE's zip with PART holding TEXT, or without PART
                                            for a TEXT of -, as OUT: a damaged workbook
"""
import datetime
import json
import sys

import zipfile

import openpyxl


def describe(path):
    sheet = openpyxl.load_workbook(path).worksheets[0]
    cells = [[{"value": c.value, "type": c.data_type, "format": c.number_format, "bold": bool(c.font.b)}
              for c in row] for row in sheet.iter_rows()]
    validations = [{"sqref": str(v.sqref), "type": v.type, "list": v.formula1}
                   for v in sheet.data_validations.dataValidation]
    widths = {letter: d.width for letter, d in sheet.column_dimensions.items()}
    column_formats = {letter: d.number_format for letter, d in sheet.column_dimensions.items()}
    json.dump({"sheet": sheet.title, "freeze": sheet.freeze_panes, "cells": cells, "validations": validations,
               "widths": widths, "columnFormats": column_formats}, sys.stdout, ensure_ascii=False)


def set_cell(path, out, cell, kind, value):
    book = openpyxl.load_workbook(path)
    target = book.worksheets[0][cell]
    if kind == "text":
        target.value = value
        target.data_type = "s"
    elif kind == "number":
        target.value = float(value) if "." in value else int(value)
        target.number_format = "General"
    elif kind == "date":
        target.value = datetime.date.fromisoformat(value)
        target.number_format = "dd.mm.yyyy"
    elif kind == "formula":
        target.value = value
        target.data_type = "f"
    elif kind == "error":
        target.value = value
        target.data_type = "e"
    elif kind == "bool":
        target.value = value == "true"
    elif kind == "blank":
        target.value = None
        target.number_format = "@"
    else:
        sys.exit("unknown kind " + kind)
    book.save(out)


def replace_part(path, out, part, text):
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            if item.filename != part:
                target.writestr(item, source.read(item.filename))
        if text != "-":
            target.writestr(part, text)


if __name__ == "__main__":
    if sys.argv[1:2] == ["describe"] and len(sys.argv) == 3:
        describe(sys.argv[2])
    elif sys.argv[1:2] == ["set"] and len(sys.argv) == 7:
        set_cell(*sys.argv[2:])
    elif sys.argv[1:2] == ["part"] and len(sys.argv) == 6:
        replace_part(*sys.argv[2:])
    else:
        sys.exit(__doc__)
