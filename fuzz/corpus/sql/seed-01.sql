Select
 a.t 
,a.i
,b.memo
From a
Left Join "UVHG\b" on (a.s=b.s)and(a.i=b.i)
Order By t