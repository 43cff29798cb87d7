// A media player for the tests of the media-player remote: a fake player
// on a private session bus (with KV_TEST_DBUS), and a guard that points
// DBUS_SESSION_BUS_ADDRESS elsewhere for a test body.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef KV_TEST_DBUS
#include <dbus/dbus.h>
#endif

namespace kvtest {

// Runs a test body with DBUS_SESSION_BUS_ADDRESS set to value (or unset).
struct BusAddress {
    std::string saved;
    // Tells an unset variable from one set to an empty string, since saved is empty for both.
    bool had;
    explicit BusAddress(const char *value)
    {
        const char *old = getenv("DBUS_SESSION_BUS_ADDRESS");
        had = old != nullptr;
        // Copied before the change below, because setenv and unsetenv may invalidate the pointer
        // getenv returned.
        saved = old ? old : "";
        if (value)
            setenv("DBUS_SESSION_BUS_ADDRESS", value, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~BusAddress()
    {
        if (had)
            setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
};

#ifdef KV_TEST_DBUS

// A small media player on a private session bus: it answers the player
// methods and the properties the remote reads.
class FakePlayer {
public:
    // Atomic, as are the members below, because the bus thread uses them while the test's thread
    // may read or set them.
    std::atomic<int> status{0}; // 0 stopped, 1 playing, 3 paused
    std::atomic<long long> position{0};
    std::atomic<int> calls{0};
    std::atomic<int> stopFlag{0};
    std::thread thread;
    std::string address;

    explicit FakePlayer(const std::string &a) : address(a) {}
    // Connects, registers, claims the name and only then starts the thread, so loop() finds a
    // connection ready for use. After a failure no thread runs, and a connection already opened
    // stays in conn for the destructor to close.
    bool start()
    {
        DBusError err;
        dbus_error_init(&err);
        // A private connection belongs to this object alone, so the destructor may close it;
        // libdbus forbids closing a shared one.
        conn = dbus_connection_open_private(address.c_str(), &err);
        if (!conn || !dbus_bus_register(conn, &err)) {
            dbus_error_free(&err);
            return false;
        }
        // With flags 0 a name that is already taken puts this connection in the queue for it,
        // which counts as failure here too.
        if (dbus_bus_request_name(conn, "org.mpris.MediaPlayer2.kvtest", 0,
                                  &err) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            dbus_error_free(&err);
            return false;
        }
        thread = std::thread([this]() { loop(); });
        return true;
    }
    // The thread has to be joined before the connection is closed, since loop() uses it until it
    // sees stopFlag. Without a successful start() there is nothing to join.
    ~FakePlayer()
    {
        stopFlag = 1;
        if (thread.joinable())
            thread.join();
        if (conn) {
            dbus_connection_close(conn);
            dbus_connection_unref(conn);
        }
    }

private:
    DBusConnection *conn = nullptr;

    void loop()
    {
        while (!stopFlag) {
            // Waits at most 20 ms for traffic, which bounds how long an idle loop takes to notice
            // stopFlag. It also writes out replies that dbus_connection_send only queued.
            dbus_connection_read_write(conn, 20);
            // One read can bring in several messages, so the queue is emptied before waiting
            // again.
            while (DBusMessage *m = dbus_connection_pop_message(conn)) {
                handle(m);
                dbus_message_unref(m);
            }
        }
    }
    // value is the address of the data, so a string is passed as a pointer to its char pointer.
    // type and sig must describe the same type: DBUS_TYPE_INT64 goes with "x".
    void replyVariant(DBusMessage *m, int type, const void *value,
                      const char *sig)
    {
        DBusMessage *r = dbus_message_new_method_return(m);
        DBusMessageIter it, v;
        dbus_message_iter_init_append(r, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, sig, &v);
        dbus_message_iter_append_basic(&v, type, value);
        dbus_message_iter_close_container(&it, &v);
        dbus_connection_send(conn, r, nullptr);
        // The connection holds its own reference to a queued message, so this drops only ours.
        dbus_message_unref(r);
    }
    // Builds a variant holding a dictionary with one entry, the track id. Each container is closed
    // before the one around it, as libdbus requires.
    void replyMetadata(DBusMessage *m)
    {
        DBusMessage *r = dbus_message_new_method_return(m);
        DBusMessageIter it, v, arr, entry, val;
        dbus_message_iter_init_append(r, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "a{sv}", &v);
        dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "{sv}", &arr);
        dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr,
                                         &entry);
        const char *key = "mpris:trackid";
        const char *id = "/org/kvtest/track/1";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        // The id is typed as an object path, and it is the same path that SetPosition requires
        // back.
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "o", &val);
        dbus_message_iter_append_basic(&val, DBUS_TYPE_OBJECT_PATH, &id);
        dbus_message_iter_close_container(&entry, &val);
        dbus_message_iter_close_container(&arr, &entry);
        dbus_message_iter_close_container(&v, &arr);
        dbus_message_iter_close_container(&it, &v);
        dbus_connection_send(conn, r, nullptr);
        dbus_message_unref(r);
    }
    void replyEmpty(DBusMessage *m)
    {
        DBusMessage *r = dbus_message_new_method_return(m);
        dbus_connection_send(conn, r, nullptr);
        dbus_message_unref(r);
    }
    // Changes the state and the call count before queuing the reply, so a caller that has its
    // answer finds both up to date. Messages that match no branch, such as the bus's own signals,
    // are neither counted nor answered.
    void handle(DBusMessage *m)
    {
        const char *iface = "org.mpris.MediaPlayer2.Player";
        if (dbus_message_is_method_call(m, iface, "Play")) {
            status = 1;
        } else if (dbus_message_is_method_call(m, iface, "Pause")) {
            status = 3;
        } else if (dbus_message_is_method_call(m, iface, "Stop")) {
            status = 0;
            position = 0;
        } else if (dbus_message_is_method_call(m, iface, "SetPosition")) {
            // The position moves only if the arguments parse and name the current track. A call
            // for "/org/kvtest/track/2" leaves it alone, yet is still counted and answered below.
            const char *track;
            dbus_int64_t pos;
            if (dbus_message_get_args(m, nullptr, DBUS_TYPE_OBJECT_PATH, &track,
                                      DBUS_TYPE_INT64, &pos,
                                      DBUS_TYPE_INVALID) &&
                strcmp(track, "/org/kvtest/track/1") == 0)
                position = pos;
        } else if (dbus_message_is_method_call(
                       m, "org.freedesktop.DBus.Properties", "Get")) {
            // Both pointers refer to memory inside m, valid until loop() releases the message.
            const char *ifc, *prop;
            if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &ifc,
                                       DBUS_TYPE_STRING, &prop,
                                       DBUS_TYPE_INVALID))
                return;
            // Counted here because this branch returns before the shared count at the end.
            calls++;
            if (strcmp(prop, "PlaybackStatus") == 0) {
                // Values other than 1 and 3 read as "Stopped".
                const char *s = status == 1 ? "Playing"
                                : status == 3 ? "Paused" : "Stopped";
                replyVariant(m, DBUS_TYPE_STRING, &s, "s");
            } else if (strcmp(prop, "Position") == 0) {
                // libdbus needs the address of a plain 64-bit integer, so the atomic is copied
                // first.
                dbus_int64_t p = position;
                replyVariant(m, DBUS_TYPE_INT64, &p, "x");
            } else if (strcmp(prop, "Metadata") == 0) {
                replyMetadata(m);
            }
            return;
        } else {
            return;
        }
        calls++;
        replyEmpty(m);
    }
};

#endif

} // namespace kvtest
