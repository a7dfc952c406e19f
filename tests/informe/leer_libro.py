"""Reads a report workbook back with openpyxl and prints it as JSON: the sheet
names, every sheet's cells from the caption row on (values as stored), the
cached values of the chart numbers, and each sheet's chart count."""
import json
import sys

try:
    import openpyxl
except ImportError:
    print("openpyxl is not installed", file=sys.stderr)
    sys.exit(77)


def celda(v):
    if hasattr(v, "isoformat"):
        return v.isoformat()
    return v


def main(ruta):
    libro = openpyxl.load_workbook(ruta)
    valores = openpyxl.load_workbook(ruta, data_only=True)
    out = {"hojas": libro.sheetnames, "filas": {}, "titulo": {}, "congelada": {}, "graficas": {}, "numeros": []}
    for ws in libro.worksheets:
        out["titulo"][ws.title] = [celda(c.value) for c in ws[1] if c.value is not None]
        out["congelada"][ws.title] = ws.freeze_panes
        out["filas"][ws.title] = [[celda(v) for v in fila] for fila in ws.iter_rows(min_row=2, values_only=True)]
        out["graficas"][ws.title] = [
            {"tipo": type(g).__name__, "series": len(g.series)} for g in ws._charts]
    out["numeros"] = [[celda(v) for v in fila]
                      for fila in valores["Gráficas"].iter_rows(min_row=3, values_only=True)] \
        if "Gráficas" in valores.sheetnames else []
    json.dump(out, sys.stdout, ensure_ascii=False)


main(sys.argv[1])
