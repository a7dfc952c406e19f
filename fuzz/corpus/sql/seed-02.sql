Select
a.t
,a.d
,(a.d-b.d)/365 as Edad
,('02/28/2018'-b.d)/365 as E2
,"UVHG" as plantel
From "UVHG\a"
left join "UVHG\b" on b.i = a.i
where
( ( (a.d >='01/01/2018') and (a.d <='02/28/2018') ) ) 
 and 
( a.t in ( "APARTADO", "ACTIVO") )
 and 
( (a.memo="X")or(a.memo="Y") )
Order by t

UNION

Select b.t, b.d, 1.5, 2.5, 'x' from b order by 1