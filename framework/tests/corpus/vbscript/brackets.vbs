[My Field] = 5: X = [my field] * 2 ' comment
Rem remark
Y = 1 + _
 2