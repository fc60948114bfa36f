SET SESSION sql_mode = @brandel_sql_mode;
