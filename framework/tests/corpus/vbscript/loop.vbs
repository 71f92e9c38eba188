For i = 1 To 2
  i = 1
Next