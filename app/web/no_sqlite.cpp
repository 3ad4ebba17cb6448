/* The page keeps the player's progress in the browser's own storage
 * (app/web/browser_prefs.cpp), so the web build carries no SQLite. The file
 * store (engine/save) is still linked, because the runner's command-line
 * entry points sit beside the script runner the page uses; should anything
 * in the page ever open a file store, it fails at once with this message
 * instead of reaching undefined code. */
#include <sqlite3.h>

#include <cstddef>

namespace {
const char kNoSqlite[] =
    "the web build keeps saves in the browser's storage and has no SQLite file store";
}

extern "C" {

int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
    (void)name;
    (void)flags;
    (void)vfs;
    *db = NULL;
    return SQLITE_CANTOPEN;
}
const char* sqlite3_errmsg(sqlite3* db) {
    (void)db;
    return kNoSqlite;
}
const char* sqlite3_errstr(int rc) {
    (void)rc;
    return kNoSqlite;
}
int sqlite3_close_v2(sqlite3* db) {
    (void)db;
    return SQLITE_OK;
}
int sqlite3_finalize(sqlite3_stmt* s) {
    (void)s;
    return SQLITE_OK;
}
/* Unreachable without an open database; each answers "misuse". */
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int c) {
    (void)s;
    (void)c;
    return NULL;
}
int sqlite3_column_bytes(sqlite3_stmt* s, int c) {
    (void)s;
    (void)c;
    return 0;
}
int sqlite3_column_type(sqlite3_stmt* s, int c) {
    (void)s;
    (void)c;
    return SQLITE_NULL;
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int c) {
    (void)s;
    (void)c;
    return 0;
}
int sqlite3_column_int(sqlite3_stmt* s, int c) {
    (void)s;
    (void)c;
    return 0;
}
double sqlite3_column_double(sqlite3_stmt* s, int c) {
    (void)s;
    (void)c;
    return 0;
}
int sqlite3_bind_text64(sqlite3_stmt* s, int i, const char* t, sqlite3_uint64 n, void (*d)(void*),
                        unsigned char e) {
    (void)s;
    (void)i;
    (void)t;
    (void)n;
    (void)d;
    (void)e;
    return SQLITE_MISUSE;
}
int sqlite3_bind_int(sqlite3_stmt* s, int i, int v) {
    (void)s;
    (void)i;
    (void)v;
    return SQLITE_MISUSE;
}
int sqlite3_bind_parameter_count(sqlite3_stmt* s) {
    (void)s;
    return 0;
}
int sqlite3_clear_bindings(sqlite3_stmt* s) {
    (void)s;
    return SQLITE_OK;
}
int sqlite3_reset(sqlite3_stmt* s) {
    (void)s;
    return SQLITE_OK;
}
int sqlite3_step(sqlite3_stmt* s) {
    (void)s;
    return SQLITE_MISUSE;
}
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int n, unsigned int f, sqlite3_stmt** s,
                       const char** tail) {
    (void)db;
    (void)sql;
    (void)n;
    (void)f;
    (void)tail;
    *s = NULL;
    return SQLITE_MISUSE;
}
int sqlite3_exec(sqlite3* db, const char* sql, int (*cb)(void*, int, char**, char**), void* arg,
                 char** err) {
    (void)db;
    (void)sql;
    (void)cb;
    (void)arg;
    if (err) *err = NULL;
    return SQLITE_MISUSE;
}
int sqlite3_extended_result_codes(sqlite3* db, int on) {
    (void)db;
    (void)on;
    return SQLITE_OK;
}
int sqlite3_busy_timeout(sqlite3* db, int ms) {
    (void)db;
    (void)ms;
    return SQLITE_OK;
}
int sqlite3_db_config(sqlite3* db, int op, ...) {
    (void)db;
    (void)op;
    return SQLITE_MISUSE;
}
int sqlite3_db_readonly(sqlite3* db, const char* name) {
    (void)db;
    (void)name;
    return -1;
}
int sqlite3_get_autocommit(sqlite3* db) {
    (void)db;
    return 1;
}
int sqlite3_stricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb || !ca) return ca - cb;
    }
}
}  // extern "C"
