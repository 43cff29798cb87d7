/*
 * Drives the first media player on the session bus, loading the D-Bus library when a bus address
 * is set and a call first needs it. Each public call takes the connection from bus() and picks a
 * player with findPlayer; requests go out through call(), which waits for the reply. Properties
 * are read with getProperty, which hands back the reply along with an iterator into it. The
 * connection and its address are shared by all calls and kept without a lock, so calls must not
 * overlap between threads. Built without D-Bus, the functions just answer that no player is there.
 */
#include "sys/SYS_MediaRemote.h"

#ifdef KV_HAVE_DBUS

#include <dbus/dbus.h>

#include "sys/SYS_SharedLibrary.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The D-Bus library is opened on the first call rather than when the
// program starts: it and the libraries it needs would otherwise load
// before the first frame of every run, remote or not.
#define SYS_DBUS_FUNCTIONS(X)                                                  \
    X(dbus_bus_register)                                                       \
    X(dbus_connection_close)                                                   \
    X(dbus_connection_get_is_connected)                                        \
    X(dbus_connection_open_private)                                            \
    X(dbus_connection_send_with_reply_and_block)                               \
    X(dbus_connection_set_exit_on_disconnect)                                  \
    X(dbus_connection_unref)                                                   \
    X(dbus_error_free)                                                         \
    X(dbus_error_init)                                                         \
    X(dbus_message_append_args)                                                \
    X(dbus_message_iter_get_arg_type)                                          \
    X(dbus_message_iter_get_basic)                                             \
    X(dbus_message_iter_init)                                                  \
    X(dbus_message_iter_next)                                                  \
    X(dbus_message_iter_recurse)                                               \
    X(dbus_message_new_method_call)                                            \
    X(dbus_message_unref)                                                      \
    X(dbus_validate_path)

// One pointer for each listed function, with the type its declaration in dbus.h has, so calls
// through the table are checked like direct ones. A function newly used below must be added to the
// list and to the defines that follow.
struct DBusTable {
#define SYS_DBUS_ENTRY(name) decltype(&::name) name = nullptr;
    SYS_DBUS_FUNCTIONS(SYS_DBUS_ENTRY)
#undef SYS_DBUS_ENTRY
};

// The table, or null when the library or one of its functions is missing
// (the reason is written once, when the first call finds it missing).
const DBusTable *dbusTable()
{
    static SYS_LibraryTable<DBusTable> table;
    return table.get("libdbus-1.so.3", "The media player remote is off",
                     [](DBusTable &t, std::vector<SYS_LibrarySymbol> &symbols) {
// The looked-up name and the pointer it fills come from the same list entry, so they cannot get
// out of step.
#define SYS_DBUS_SYMBOL(name)                                                  \
    symbols.push_back({#name, reinterpret_cast<void **>(&t.name)});
                         SYS_DBUS_FUNCTIONS(SYS_DBUS_SYMBOL)
#undef SYS_DBUS_SYMBOL
                     });
}

// Below, each D-Bus function names the entry of the table; every road in
// passes through bus(), which answers null when the table is missing.
#define SYS_DBUS_CALL(name) (dbusTable()->name)
// These must come after the table and its symbol list, which need the plain names. Inside its own
// expansion a macro's name is not expanded again, so dbus_bus_register becomes
// dbusTable()->dbus_bus_register and stops there.
#define dbus_bus_register SYS_DBUS_CALL(dbus_bus_register)
#define dbus_connection_close SYS_DBUS_CALL(dbus_connection_close)
#define dbus_connection_get_is_connected SYS_DBUS_CALL(dbus_connection_get_is_connected)
#define dbus_connection_open_private SYS_DBUS_CALL(dbus_connection_open_private)
#define dbus_connection_send_with_reply_and_block SYS_DBUS_CALL(dbus_connection_send_with_reply_and_block)
#define dbus_connection_set_exit_on_disconnect SYS_DBUS_CALL(dbus_connection_set_exit_on_disconnect)
#define dbus_connection_unref SYS_DBUS_CALL(dbus_connection_unref)
#define dbus_error_free SYS_DBUS_CALL(dbus_error_free)
#define dbus_error_init SYS_DBUS_CALL(dbus_error_init)
#define dbus_message_append_args SYS_DBUS_CALL(dbus_message_append_args)
#define dbus_message_iter_get_arg_type SYS_DBUS_CALL(dbus_message_iter_get_arg_type)
#define dbus_message_iter_get_basic SYS_DBUS_CALL(dbus_message_iter_get_basic)
#define dbus_message_iter_init SYS_DBUS_CALL(dbus_message_iter_init)
#define dbus_message_iter_next SYS_DBUS_CALL(dbus_message_iter_next)
#define dbus_message_iter_recurse SYS_DBUS_CALL(dbus_message_iter_recurse)
#define dbus_message_new_method_call SYS_DBUS_CALL(dbus_message_new_method_call)
#define dbus_message_unref SYS_DBUS_CALL(dbus_message_unref)
#define dbus_validate_path SYS_DBUS_CALL(dbus_validate_path)

const char *const thePlayerPrefix = "org.mpris.MediaPlayer2.";
const char *const thePath = "/org/mpris/MediaPlayer2";
const char *const thePlayerIface = "org.mpris.MediaPlayer2.Player";
// The longest wait for one reply, not for a whole call: moving without a track id sends four
// requests (ListNames, Metadata, Position, Seek) and can block for about 2 seconds.
const int theTimeoutMs = 500;

DBusConnection *theConn = nullptr;
std::string theAddress;

// The session bus of the current address, connected on first use and
// again when the address changes or the connection dropped.
DBusConnection *bus()
{
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a bus address the library is not needed (nor loaded).
    if (address && *address && !dbusTable())
        return nullptr;
    if (!address || !*address) {
        // A connection left from an earlier address is dropped. It can exist only after the table
        // was loaded, so the calls here have their pointers even though the check above was
        // skipped.
        if (theConn) {
            dbus_connection_close(theConn);
            dbus_connection_unref(theConn);
            theConn = nullptr;
        }
        return nullptr;
    }
    if (theConn && (theAddress != address ||
                    !dbus_connection_get_is_connected(theConn))) {
        // libdbus wants a private connection closed before its last reference is given up; unref
        // alone does not close it.
        dbus_connection_close(theConn);
        dbus_connection_unref(theConn);
        theConn = nullptr;
    }
    if (!theConn) {
        DBusError err;
        dbus_error_init(&err);
        // Private, so closing it cannot cut off other code in the process that uses the shared bus
        // connection.
        DBusConnection *c = dbus_connection_open_private(address, &err);
        if (!c) {
            dbus_error_free(&err);
            return nullptr;
        }
        // With this on, libdbus would end the whole program when the session bus goes away.
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        // The bus takes no other message from a connection before it has registered.
        if (!dbus_bus_register(c, &err)) {
            dbus_error_free(&err);
            dbus_connection_close(c);
            dbus_connection_unref(c);
            return nullptr;
        }
        // Stored after registration has succeeded, so a failed attempt leaves null and the next
        // call tries again.
        theConn = c;
        theAddress = address;
    }
    return theConn;
}

// Sends m and waits for its reply, which the caller must unref. m is used up in either case. An
// error reply from the player comes back as null just like a timeout, so callers cannot tell a
// refusal from a player that is gone.
DBusMessage *call(DBusConnection *c, DBusMessage *m)
{
    DBusError err;
    dbus_error_init(&err);
    DBusMessage *reply =
        dbus_connection_send_with_reply_and_block(c, m, theTimeoutMs, &err);
    dbus_message_unref(m);
    if (!reply)
        dbus_error_free(&err);
    return reply;
}

// The first media player's bus name (sorted), or "".
std::string findPlayer(DBusConnection *c)
{
    DBusMessage *m = dbus_message_new_method_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "ListNames");
    if (!m)
        return "";
    DBusMessage *reply = call(c, m);
    if (!reply)
        return "";
    std::vector<std::string> names;
    DBusMessageIter it, arr;
    if (dbus_message_iter_init(reply, &it) &&
        dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&it, &arr);
        while (dbus_message_iter_get_arg_type(&arr) == DBUS_TYPE_STRING) {
            const char *s;
            // s points into the reply, so matching names are copied before the reply is released.
            dbus_message_iter_get_basic(&arr, &s);
            if (strncmp(s, thePlayerPrefix, strlen(thePlayerPrefix)) == 0)
                names.push_back(s);
            dbus_message_iter_next(&arr);
        }
    }
    dbus_message_unref(reply);
    // The bus promises no order of names. Taking the smallest keeps successive calls on the same
    // player while the players stay the same; with suffixes beta and alpha, alpha wins.
    std::string best;
    for (const std::string &n : names)
        if (best.empty() || n < best)
            best = n;
    return best;
}

int simpleCall(const char *method)
{
    DBusConnection *c = bus();
    if (!c)
        return -1;
    std::string player = findPlayer(c);
    if (player.empty())
        return -1;
    DBusMessage *m = dbus_message_new_method_call(player.c_str(), thePath,
                                                  thePlayerIface, method);
    if (!m)
        return -1;
    DBusMessage *reply = call(c, m);
    if (!reply)
        return -1;
    dbus_message_unref(reply);
    return 0;
}

// Properties.Get of the player interface; the reply (to unref) with it
// positioned on the variant's value, or null.
DBusMessage *getProperty(DBusConnection *c, const std::string &player,
                         const char *name, DBusMessageIter *value)
{
    DBusMessage *m = dbus_message_new_method_call(
        player.c_str(), thePath, "org.freedesktop.DBus.Properties", "Get");
    if (!m)
        return nullptr;
    // The arguments are passed by address, so the interface name needs a variable of its own. Get
    // takes the interface first, then the property.
    const char *iface = thePlayerIface;
    dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING,
                             &name, DBUS_TYPE_INVALID);
    DBusMessage *reply = call(c, m);
    if (!reply)
        return nullptr;
    DBusMessageIter it;
    if (!dbus_message_iter_init(reply, &it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) {
        dbus_message_unref(reply);
        return nullptr;
    }
    // value now points into reply, so the caller must finish reading before it releases the reply.
    dbus_message_iter_recurse(&it, value);
    return reply;
}

int positionOf(DBusConnection *c, const std::string &player, long long *us)
{
    DBusMessageIter v;
    DBusMessage *reply = getProperty(c, player, "Position", &v);
    if (!reply)
        return -1;
    // A value of another type counts as a failure and leaves *us as it was.
    int ok = -1;
    if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT64) {
        dbus_int64_t x;
        dbus_message_iter_get_basic(&v, &x);
        *us = x;
        ok = 0;
    }
    dbus_message_unref(reply);
    return ok;
}

// The current track's id from the metadata, or "".
std::string trackId(DBusConnection *c, const std::string &player)
{
    DBusMessageIter v, dict, entry, val;
    DBusMessage *reply = getProperty(c, player, "Metadata", &v);
    if (!reply)
        return "";
    std::string id;
    // The metadata is an array of pairs, each a key and a variant that must be opened in turn.
    if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&v, &dict);
        while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
            dbus_message_iter_recurse(&dict, &entry);
            const char *key = nullptr;
            if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING)
                dbus_message_iter_get_basic(&entry, &key);
            // The step to the value must come after the key has been read and matched, since both
            // share the iterator entry.
            if (key && strcmp(key, "mpris:trackid") == 0 &&
                dbus_message_iter_next(&entry) &&
                dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&entry, &val);
                int t = dbus_message_iter_get_arg_type(&val);
                if (t == DBUS_TYPE_OBJECT_PATH || t == DBUS_TYPE_STRING) {
                    const char *s;
                    dbus_message_iter_get_basic(&val, &s);
                    // The id is later sent as an object path, and libdbus does not accept a
                    // malformed one. A bad id leaves the result empty, which sends
                    // SYSmediaSetPosition down its relative road.
                    if (dbus_validate_path(s, nullptr))
                        id = s;
                }
            }
            dbus_message_iter_next(&dict);
        }
    }
    dbus_message_unref(reply);
    return id;
}

} // namespace

int SYSmediaPlay() { return simpleCall("Play"); }
int SYSmediaPause() { return simpleCall("Pause"); }
int SYSmediaStop() { return simpleCall("Stop"); }

int SYSmediaHavePlayer()
{
    DBusConnection *c = bus();
    return c && !findPlayer(c).empty();
}

int SYSmediaStatus()
{
    DBusConnection *c = bus();
    if (!c)
        return -1;
    std::string player = findPlayer(c);
    if (player.empty())
        return -1;
    DBusMessageIter v;
    DBusMessage *reply = getProperty(c, player, "PlaybackStatus", &v);
    if (!reply)
        return -1;
    // Stays 0 for Stopped, for any other word and for a value that is not a string; -1 is kept for
    // no answer.
    int status = 0;
    if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
        const char *s;
        dbus_message_iter_get_basic(&v, &s);
        status = strcmp(s, "Playing") == 0 ? 1 : strcmp(s, "Paused") == 0 ? 3 : 0;
    }
    dbus_message_unref(reply);
    return status;
}

int SYSmediaPosition(long long *microseconds)
{
    DBusConnection *c = bus();
    if (!c || !microseconds)
        return -1;
    std::string player = findPlayer(c);
    if (player.empty())
        return -1;
    return positionOf(c, player, microseconds);
}

int SYSmediaSetPosition(long long microseconds)
{
    DBusConnection *c = bus();
    if (!c)
        return -1;
    std::string player = findPlayer(c);
    if (player.empty())
        return -1;
    std::string id = trackId(c, player);
    DBusMessage *m;
    dbus_int64_t pos = microseconds;
    if (!id.empty()) {
        // SetPosition names the track it is meant for, so a player that has moved on to another
        // one can ignore it.
        m = dbus_message_new_method_call(player.c_str(), thePath,
                                         thePlayerIface, "SetPosition");
        if (!m)
            return -1;
        const char *path = id.c_str();
        dbus_message_append_args(m, DBUS_TYPE_OBJECT_PATH, &path,
                                 DBUS_TYPE_INT64, &pos, DBUS_TYPE_INVALID);
    } else {
        // Without a track id only a relative move is possible.
        long long now = 0;
        if (positionOf(c, player, &now) != 0)
            return -1;
        m = dbus_message_new_method_call(player.c_str(), thePath,
                                         thePlayerIface, "Seek");
        if (!m)
            return -1;
        // From 30000000 to 12000000 the offset is -18000000, a move back by 18 seconds.
        dbus_int64_t offset = pos - now;
        dbus_message_append_args(m, DBUS_TYPE_INT64, &offset,
                                 DBUS_TYPE_INVALID);
    }
    DBusMessage *reply = call(c, m);
    if (!reply)
        return -1;
    dbus_message_unref(reply);
    return 0;
}

#else // no D-Bus: no player is ever found

// The same answers as with D-Bus and no player running, so callers need no check of how the
// program was built.
int SYSmediaPlay() { return -1; }
int SYSmediaPause() { return -1; }
int SYSmediaStop() { return -1; }
int SYSmediaStatus() { return -1; }
int SYSmediaPosition(long long *) { return -1; }
int SYSmediaSetPosition(long long) { return -1; }
int SYSmediaHavePlayer() { return 0; }

#endif
