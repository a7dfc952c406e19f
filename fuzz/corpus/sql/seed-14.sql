select a2."t", "x\a".i from "x\a" a2 /* c */ -- d
