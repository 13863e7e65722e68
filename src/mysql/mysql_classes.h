// The statement classes of the MySQL session in one include: TMySQLCommand (runs a statement text,
// mysql_command.h) and TMySQLRecordset (a cursor filling a record buffer, mysql_recordset.h), on
// top of TMySQLConnection (mysql_connection.h).
#pragma once
#include "mysql/mysql_command.h"
#include "mysql/mysql_connection.h"
#include "mysql/mysql_recordset.h"
