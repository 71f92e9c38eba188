ReDim Preserve VX_Attachments(2): VX_Attachments(2) = "dir\file"
For Each p In VX_Attachments
  X = X & p & ";"
Next