#include "util/UT_LinkList.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <sstream>
#include <vector>

namespace {

// A node with a value that counts its live instances, so that deletions
// (and leaks) show.
class Node : public UT_LinkNode {
public:
    explicit Node(int v) : value(v) { ++theLive; }
    ~Node() override { --theLive; }
    int value;
    static int theLive;
};
int Node::theLive = 0;

std::vector<int> values(const UT_LinkList &l)
{
    std::vector<int> v;
    for (UT_LinkNode *n = l.head(); n; n = n->next())
        v.push_back(static_cast<Node *>(n)->value);
    return v;
}

// Walks the chain both ways and checks the count and end links.
void checkLinks(const UT_LinkList &l)
{
    int n = 0;
    const UT_LinkNode *prev = nullptr;
    for (UT_LinkNode *x = l.head(); x; x = x->next(), ++n) {
        ASSERT_EQ(prev, x->prev());
        prev = x;
    }
    EXPECT_EQ(prev, l.tail());
    EXPECT_EQ(l.entries(), n);
}

std::vector<int> parked(const UT_LinkList &l)
{
    std::vector<int> v;
    for (UT_LinkNode *n = l.firstParked(); n; n = n->next())
        v.push_back(static_cast<Node *>(n)->value);
    return v;
}

typedef std::vector<int> V;

TEST(UT_LinkListTest, InsertionPositions)
{
    UT_LinkList l;
    EXPECT_EQ(nullptr, l.remove(nullptr));
    EXPECT_EQ(0, l.entries());
    EXPECT_EQ(nullptr, l.append(nullptr));

    Node *a = new Node(1), *b = new Node(2), *c = new Node(3);
    l.append(a);
    l.insertAt(b, 0); // new head
    l.insertAt(c, 2); // == count: appended
    EXPECT_EQ((V{2, 1, 3}), values(l));
    Node *d = new Node(4);
    EXPECT_EQ(nullptr, l.insertAt(d, -1));
    EXPECT_EQ(nullptr, l.insertAt(nullptr, 0));
    l.insertAt(d, 1);
    EXPECT_EQ((V{2, 4, 1, 3}), values(l));
    l.insertBefore(new Node(5), b);       // before the head
    l.insertBefore(new Node(6), c);       // before the tail
    l.insertBefore(new Node(7), nullptr); // no anchor: appended
    l.insertAfter(new Node(8), nullptr);  // null after: index 0
    l.insertAfter(new Node(9), a);
    l.insertAfter(new Node(10), l.tail()); // after the tail: appended
    EXPECT_EQ((V{8, 5, 2, 4, 1, 9, 6, 3, 7, 10}), values(l));
    checkLinks(l);
    EXPECT_EQ(4, l.indexOf(a));
    EXPECT_EQ(a, l.nodeAt(4));
    EXPECT_EQ(nullptr, l.nodeAt(10));
    EXPECT_EQ(nullptr, l.nodeAt(-1));
    EXPECT_EQ(1, l.contains(c));
    Node stray(0);
    EXPECT_EQ(0, l.contains(&stray));
    EXPECT_EQ(-1, l.indexOf(&stray));

    UT_LinkList empty;
    EXPECT_EQ(0, empty.contains(a));
    empty.insertBefore(&stray, a);
    EXPECT_EQ(&stray, empty.head());
    empty.remove(&stray);
}

TEST(UT_LinkListTest, RemoveDestroyAndFind)
{
    int before = Node::theLive;
    {
        UT_LinkList l;
        for (int i = 0; i < 6; ++i)
            l.append(new Node(i));
        UT_LinkNode *tail = l.remove(nullptr);
        EXPECT_EQ(5, static_cast<Node *>(tail)->value);
        delete tail;
        UT_LinkNode *mid = l.removeIndex(2);
        EXPECT_EQ(nullptr, mid->prev());
        EXPECT_EQ(nullptr, mid->next());
        delete mid;
        EXPECT_EQ(nullptr, l.removeIndex(4));
        l.destroyIndex(0);
        l.destroy(l.head());
        EXPECT_EQ((V{3, 4}), values(l));
        checkLinks(l);

        auto notFour = [](UT_LinkNode *n, void *) -> int {
            return static_cast<Node *>(n)->value != 4;
        };
        EXPECT_EQ(l.tail(), l.find(notFour, nullptr));
        auto never = [](UT_LinkNode *, void *) -> int { return 1; };
        EXPECT_EQ(nullptr, l.find(never, nullptr));
    }
    EXPECT_EQ(before, Node::theLive);
}

TEST(UT_LinkListTest, ParkAndReuse)
{
    int before = Node::theLive;
    {
        UT_LinkList l;
        for (int i = 1; i <= 4; ++i)
            l.append(new Node(i));
        UT_LinkNode *tail = l.tail();
        EXPECT_EQ(tail, l.park(nullptr));
        EXPECT_EQ(3, l.entries());
        UT_LinkNode *got = l.unpark(nullptr);
        EXPECT_EQ(tail, got);
        EXPECT_EQ(nullptr, got->prev());
        EXPECT_EQ(nullptr, got->next());
        EXPECT_EQ(nullptr, l.unpark(nullptr));
        l.append(got);

        l.parkIndex(0); // 1
        l.parkIndex(1); // 3
        EXPECT_EQ(nullptr, l.parkIndex(5));
        EXPECT_EQ((V{3, 1}), parked(l));
        EXPECT_EQ((V{2, 4}), values(l));
        // A node that is not parked here is refused.
        EXPECT_EQ(nullptr, l.unpark(l.head()));
        UT_LinkNode *one = l.firstParked()->next();
        EXPECT_EQ(one, l.reuseInsertAt(one, 1));
        EXPECT_EQ((V{2, 1, 4}), values(l));
        EXPECT_EQ((V{3}), parked(l));
        // A refused index keeps the node parked: taken off the reuse list
        // and never linked, it would be lost.
        EXPECT_EQ(nullptr, l.reuseInsertAt(nullptr, -2));
        EXPECT_EQ((V{3}), parked(l));
        l.reuseAppend(nullptr);
        EXPECT_EQ((V{2, 1, 4, 3}), values(l));
        checkLinks(l);

        l.park(l.head());
        l.clear(); // parked node survives
        EXPECT_EQ(0, l.entries());
        EXPECT_EQ(nullptr, l.head());
        EXPECT_EQ((V{2}), parked(l));
        EXPECT_EQ(before + 1, Node::theLive);
        l.deleteReusable();
        EXPECT_EQ(nullptr, l.firstParked());
        EXPECT_EQ(before, Node::theLive);
        l.append(new Node(9));
        l.park(nullptr);
    }
    // The destructor deletes parked nodes as well.
    EXPECT_EQ(before, Node::theLive);
}

TEST(UT_LinkListTest, ReverseAndSteal)
{
    int before = Node::theLive;
    {
        UT_LinkList a, b;
        for (int i = 1; i <= 3; ++i)
            a.append(new Node(i));
        a.reverse();
        EXPECT_EQ((V{3, 2, 1}), values(a));
        EXPECT_EQ(3, static_cast<Node *>(a.head())->value);
        checkLinks(a);

        for (int i = 4; i <= 6; ++i)
            b.append(new Node(i));
        b.park(nullptr); // 6
        a.park(a.head()); // 3
        a.steal(a);
        EXPECT_EQ(2, a.entries());
        a.steal(b);
        EXPECT_EQ((V{2, 1, 4, 5}), values(a));
        EXPECT_EQ(0, b.entries());
        EXPECT_EQ(nullptr, b.head());
        EXPECT_EQ(nullptr, b.firstParked());
        // Both lists' parked nodes are kept: the other list ends with no
        // parked nodes, and dropping its chain because this list had one
        // of its own would leak those nodes.
        EXPECT_EQ((V{3, 6}), parked(a));
        checkLinks(a);

        UT_LinkList c;
        c.steal(a); // empty list takes the parked chain as well
        EXPECT_EQ((V{2, 1, 4, 5}), values(c));
        EXPECT_EQ((V{3, 6}), parked(c));
        EXPECT_EQ(nullptr, a.firstParked());
        c.steal(b); // nothing to take
        EXPECT_EQ(4, c.entries());
    }
    EXPECT_EQ(before, Node::theLive);
}

TEST(UT_LinkListTest, Load)
{
    UT_LinkList l;
    std::istringstream in("UT_LinkList 3 UT_LinkNode UT_LinkNode UT_LinkNode");
    EXPECT_EQ(3, l.load(in));
    EXPECT_EQ(3, l.entries());
    checkLinks(l);

    // A count the stream cannot back, or a bad count, fails without
    // making nodes for words that are not there. A negative or missing
    // count is damaged data, so it is reported as -1 rather than as a
    // list of that many nodes.
    for (const char *text : {"UT_LinkList 2000000000 a", "UT_LinkList -4",
                             "UT_LinkList x", ""}) {
        UT_LinkList m;
        std::istringstream is(text);
        EXPECT_EQ(-1, m.load(is)) << text;
        EXPECT_LE(m.entries(), 1) << text;
    }
}

TEST(UT_LinkListTest, RandomOperationsMatchStdList)
{
    std::mt19937 rng(99);
    UT_LinkList l;
    std::list<int> ref;
    for (int i = 0; i < 100000; ++i) {
        int n = int(ref.size());
        switch (rng() % 6) {
        case 0: {
            int idx = n ? int(rng() % (n + 2)) : 0;
            l.insertAt(new Node(i), idx);
            auto it = ref.begin();
            std::advance(it, std::min(idx, n));
            ref.insert(it, i);
            break;
        }
        case 1:
            l.append(new Node(i));
            ref.push_back(i);
            break;
        case 2:
        case 3:
            if (n) {
                int idx = int(rng() % n);
                l.destroyIndex(idx);
                auto it = ref.begin();
                std::advance(it, idx);
                ref.erase(it);
            }
            break;
        case 4:
            if (n) {
                int idx = int(rng() % n);
                auto it = ref.begin();
                std::advance(it, idx);
                ASSERT_EQ(*it, static_cast<Node *>(l.nodeAt(idx))->value);
            }
            break;
        default:
            if (rng() % 50 == 0) {
                l.reverse();
                ref.reverse();
            }
        }
        ASSERT_EQ(int(ref.size()), l.entries());
    }
    EXPECT_EQ(std::vector<int>(ref.begin(), ref.end()), values(l));
    checkLinks(l);
}

} // namespace
