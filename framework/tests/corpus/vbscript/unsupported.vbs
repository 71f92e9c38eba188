Set o = CreateObject("WScript.Shell")
Do While True: Loop