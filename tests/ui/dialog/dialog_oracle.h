/* Settings of the bison parser built from dialog.y for the grammar test:
 * the reader's stack size, and every reduction and syntax error handed to
 * the test (which defines these functions) instead of being printed. */
#ifndef DIALOG_ORACLE_H
#define DIALOG_ORACLE_H

#include <stdio.h>

#define YYMAXDEPTH 300
#define YYINITDEPTH 300
#define YYDEBUG 1
#define YYFPRINTF dialogOracleTrace

#ifdef __cplusplus
extern "C" {
#endif
int yylex(void);
void yyerror(const char *message);
int yyparse(void);
extern int yydebug;
int dialogOracleTrace(FILE *stream, const char *format, ...);
#ifdef __cplusplus
}
#endif

#endif
