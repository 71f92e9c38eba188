SELECT 'WHERE', [WHERE] FROM t -- WHERE
/* WHERE */ WHERE a <= -1.5e3 AND b > .5 AND c >= +3