ReDim a(1): a(0) = 1: a(1) = 2: ReDim Preserve a(3): a(3) = 4
X = UBound(a) & ":" & a(0) & a(1) & a(3) & IsEmpty(a(2)) & LBound(a)