#!/usr/bin/python3
"""The summary of the student rows computed with pandas, as a data analyst
would, for comparison with the program's own run. Reads the CSV written by
bench-summary, prints the time to read it and the time to compute the three
tables, and a line "check <authorizations> <service rows> <enrolled>"."""
import sys
import time

import numpy as np
import pandas as pd


def enteros(serie, nombre):
    texto = serie.str.strip()
    malos = (texto != "") & ~texto.str.fullmatch(r"[+-]?\d+")
    if malos.any():
        raise SystemExit(f"{nombre}: valor no entero {serie[malos].iloc[0]!r}")
    return pd.to_numeric(texto.replace("", "0")).astype(np.int64).to_numpy()


def main(path):
    t0, c0 = time.perf_counter(), time.process_time()
    df = pd.read_csv(path, dtype=str, keep_default_na=False)
    t1, c1 = time.perf_counter(), time.process_time()

    clave = df["Autorizacion"].str.slice(0, 10)
    llave = clave.str.lower()
    ccurso = df["CCurso"]
    tipo = enteros(df["tipoCurso"], "tipoCurso")
    horas = pd.to_numeric(df["Nhoras"].replace("", "0")).to_numpy()
    cco = ccurso.str.contains("CCO", regex=False).to_numpy()
    ebc = ccurso.str.contains("EBC", regex=False).to_numpy()
    codigo = np.select([cco & (tipo == 2), ebc & (tipo == 2), cco & (tipo == 4), ebc & (tipo == 4), tipo == 1],
                       [1, 2, 3, 4, 5], 6)
    etiquetas = np.array(["", "TRADICIONAL", "EBC", "ROCOTRAD", "ROCBOEBC", "CAE", "CE"])
    edad = np.trunc(pd.to_numeric(df["Edad"].replace("", "0")).to_numpy()).astype(np.int64)
    esco_txt = df["CEscolaridad"]
    esco_val = enteros(esco_txt, "CEscolaridad")
    beca = np.clip(enteros(df["beca"], "beca"), 0, 100) > 0
    sexo = df["Sexo"]
    hombre = (sexo == "M").to_numpy()                      # TablaServicios: exactly "M"
    hombre_norm = (sexo.str.upper() == "M").to_numpy()     # the matrix: upper-cased first
    status = df["Status"]
    col_status = status.map({"CURSO": 3, "ACREDITADO": 5, "NO ACREDITADO": 7, "BAJA": 9}).fillna(0).astype(int).to_numpy()

    # TablaAutorizaciones: one row per key, in order of first appearance.
    primera = ~llave.duplicated()
    por_aut = df.groupby(llave, sort=False)
    aut = pd.DataFrame({
        "Autorizacion": clave[primera].to_numpy(),
        "CCurso": ccurso[primera].to_numpy(),
        "TipoCurso": tipo[primera.to_numpy()],
        "NHoras": np.round(horas[primera.to_numpy()]).astype(np.int64),
        "Curso": df["Curso"][primera].to_numpy(),
        "Especialidad": df["Especialidad"][primera].to_numpy(),
        "CEspecialidad": df["ClaveEspecialidad"][primera].to_numpy(),
        "Area": df["Area"][primera].to_numpy(),
        "Nalumnos": por_aut.size().to_numpy(),
        "ClaveCorta": df["Plantel"][primera].to_numpy(),
        "TipoServicio": codigo[primera.to_numpy()],
    })
    cuentas = pd.crosstab(llave, status).reindex(columns=["ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO"],
                                                 fill_value=0)
    cuentas = cuentas.reindex(llave[primera])
    for campo, st in [("acreditados", "ACREDITADO"), ("NoAcreditados", "NO ACREDITADO"), ("Baja", "BAJA"),
                      ("EnCurso", "CURSO")]:
        aut[campo] = cuentas[st].to_numpy()
    aut["COrigen"] = df["COrigen"][primera].to_numpy()
    aut["CDestino"] = df["CDestino"][primera].to_numpy()

    # TablaServicios: one row per (service, course code).
    sllave = pd.Series(codigo.astype(str), index=df.index) + "|" + ccurso.str.lower()
    sprimera = ~sllave.duplicated()
    sp = sprimera.to_numpy()
    serv = pd.DataFrame({
        "TipoCurso": tipo[sp], "TipoServicio": codigo[sp], "Servicio": etiquetas[codigo[sp]],
        "CCurso": ccurso[sprimera].to_numpy(), "Curso": df["Curso"][sprimera].to_numpy(),
        "Area": df["Area"][sprimera].to_numpy(), "CEspecialidad": df["ClaveEspecialidad"][sprimera].to_numpy(),
        "Especialidad": df["Especialidad"][sprimera].to_numpy()})
    orden = sllave[sprimera].to_numpy()
    aut_sllave = (pd.Series(aut["TipoServicio"].astype(str)) + "|" + aut["CCurso"].str.lower())
    grupos = aut_sllave.value_counts()
    alumnos = aut.groupby(aut_sllave.to_numpy())["Nalumnos"].sum()
    serv["Grupos"] = grupos.reindex(orden).to_numpy()
    serv["NAlumnos"] = alumnos.reindex(orden).to_numpy()
    por_serv = pd.DataFrame({"k": sllave, "h": hombre}).groupby("k", sort=False)["h"]
    serv["Hombres"] = por_serv.sum().reindex(orden).to_numpy()
    serv["Mujeres"] = (por_serv.size() - por_serv.sum()).reindex(orden).to_numpy()
    bandas = pd.cut(edad, [-np.inf, 18, 24, 34, 44, 54, 64, np.inf],
                    labels=["18oMenos", "19-24", "25-34", "35-44", "45-54", "55-64", "65oMas"])
    tabla_bandas = pd.crosstab(sllave, bandas).reindex(orden)
    for b in tabla_bandas.columns:
        serv[str(b)] = tabla_bandas[b].to_numpy()

    # The age-and-schooling matrix, 17 lines by 13 columns.
    linea_edad = np.select([edad <= 14, edad <= 18, edad <= 24, edad <= 34], [1, 2, 3, 4], 5)
    linea_esco = 7 + np.clip(esco_val, 0, 8)
    col_insc = np.where(hombre_norm, 2, 1)
    col_st = np.where(col_status > 0, col_status + hombre_norm, 0)
    col_beca = np.where(hombre_norm, 12, 11)
    m = np.zeros(17 * 13, dtype=np.int64)
    for linea in (linea_edad, linea_esco):
        m += np.bincount(linea * 13 + col_insc, minlength=17 * 13)
        s = col_st > 0
        m += np.bincount(linea[s] * 13 + col_st[s], minlength=17 * 13)
        m += np.bincount(linea[beca] * 13 + col_beca[beca], minlength=17 * 13)
    m = m.reshape(17, 13)
    m[6] = m[1:6].sum(axis=0)
    m[16] = m[7:16].sum(axis=0)
    t2, c2 = time.perf_counter(), time.process_time()

    # CPU time (the machine is shared), wall time beside it.
    print(f"  read CSV           {1000 * (c1 - c0):8.1f} ms  wall {1000 * (t1 - t0):8.1f} ms")
    print(f"  compute summary    {1000 * (c2 - c1):8.1f} ms  ({1e9 * (c2 - c1) / len(df):.0f} ns/row)"
          f"  wall {1000 * (t2 - t1):8.1f} ms")
    print(f"  read + compute     {1000 * (c2 - c0):8.1f} ms  wall {1000 * (t2 - t0):8.1f} ms")
    print(f"check {len(aut)} {len(serv)} {m[6, 1] + m[6, 2]}")


if __name__ == "__main__":
    main(sys.argv[1])
