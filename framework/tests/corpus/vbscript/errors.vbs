Dim a(1)
a(5) = 1
X = 1 / 0