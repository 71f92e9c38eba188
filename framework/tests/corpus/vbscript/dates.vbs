d = #2024-03-05 10:20:30#
X = Year(d) & Month(d) & Day(d) & Hour(d) & Minute(d) & Second(d) & (#1/15/2024# + 1) & #10:30 PM# & Now & Date