Set o = CreateObject("Some.Object")
Do While True: Loop