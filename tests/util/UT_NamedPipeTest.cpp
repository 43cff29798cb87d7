/*
 * Opens both ends of a UT_NamedPipe in one process, sends a message from server to client, and
 * checks how pipe names become file paths. The server has to be opened first, since the client
 * cannot open a name nobody serves, and closing the server removes the name.
 */
#include "util/UT_NamedPipe.h"

#include "sys/SYS_File.h"
#include "sys/SYS_Socket.h"

#include <gtest/gtest.h>

#include <string>

TEST(UT_NamedPipeTest, ServerWritesClientReads)
{
    // Both words start at 5 so that the -1 below can only have come from the constructor.
    int serverWord = 5, clientWord = 5;
    UT_NamedPipe server(&serverWord), client(&clientWord);
    EXPECT_EQ(serverWord, -1);
    EXPECT_FALSE(client.openClient("kv-test-missing-pipe"));

    std::string name = "kv-test-pipe-" + std::to_string(long(getpid()));
    ASSERT_TRUE(server.openServer(name.c_str()));
    EXPECT_NE(serverWord, -1);
    EXPECT_EQ(server.connect(), 1);
    EXPECT_EQ(std::string(server.getName()), "//./pipe/" + name);
    ASSERT_TRUE(client.openClient(name.c_str()));

    char buf[32];
    // An empty pipe must answer 0 at once: the writer runs in this same thread, so a waiting read
    // would never end.
    EXPECT_EQ(client.read(buf, sizeof buf), 0); // nothing written yet
    EXPECT_EQ(client.dataAvailable(), 0);
    EXPECT_EQ(server.write("event 1", 7), 7);
    server.flush();
    EXPECT_EQ(client.dataAvailable(), 1);
    EXPECT_EQ(client.read(buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf, 7), "event 1");

    // Roles are one-way.
    EXPECT_EQ(client.write("x", 1), 0);
    EXPECT_EQ(server.read(buf, 1), 0);

    // The pipe is private to the user.
    char path[512];
    ASSERT_EQ(SYSpipePath(name.c_str(), path, sizeof path), 0);
    SYS_StatInfo st;
    ASSERT_EQ(SYSstat(path, &st), 0);
    EXPECT_EQ(st.mode & 0777, 0600u);

    server.close();
    EXPECT_EQ(serverWord, -1);
    EXPECT_NE(SYSstat(path, &st), 0); // the name went with the server
    client.close();
}

TEST(UT_NamedPipeTest, NamesStayInTheRuntimeFolder)
{
    char path[512];
    ASSERT_EQ(SYSpipePath("../../etc/x", path, sizeof path), 0);
    std::string p(path);
    EXPECT_EQ(p.find("/../"), std::string::npos);
    // Position 0 means the path begins with the runtime folder.
    EXPECT_EQ(p.find(SYSgetUserRuntimeDir()), 0u);
    EXPECT_EQ(SYSpipePath("", path, sizeof path), -1);
}
