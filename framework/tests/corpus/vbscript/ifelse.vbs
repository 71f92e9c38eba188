n = 5
If n < 3 Then
  X = "small"
ElseIf n < 10 Then
  X = "medium"
Else
  X = "large"
End If
