Dim a(2): a(0) = "x": a(1) = "y": a(2) = "z"
For Each e In a
  X = X & e
Next e
