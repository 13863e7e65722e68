// The statement classes of the MySQL session in one include: TMySQLCommand (runs a statement text,
// session/command.h) and TMySQLRecordset (a cursor filling a record buffer, session/recordset.h),
// on top of TMySQLConnection (session/connection.h).
#pragma once
#include "mysql/session/command.h"
#include "mysql/session/connection.h"
#include "mysql/session/recordset.h"
