// Locks made of words taken with an atomic exchange.
//
// UT_SpinLock owns its word and has a mode that decides how a waiting thread
// passes the time; mode 2 turns the lock into a one-shot wake-up signal
// between threads. Plain lock words (UT_LockWord) can live anywhere,
// including memory shared between processes: 0 is free, 1 is taken.
// Neither form is re-entrant, and neither checks an owner: any thread may
// unlock.
#pragma once

#include <atomic>
#include <stdint.h>

typedef std::atomic<int32_t> UT_LockWord;

static_assert(sizeof(UT_LockWord) == 4, "a lock word is a 32-bit word");

class UT_SpinLock
{
public:
    enum
    {
        SLEEP = 0,  // a waiter sleeps 10 ms between tries
        YIELD = 1,  // a waiter yields its time slice between tries
        WAKEUP = 2  // lock() waits for another thread's unlock()
    };

    explicit UT_SpinLock(int mode = SLEEP);
    virtual ~UT_SpinLock();

    UT_SpinLock(const UT_SpinLock &) = delete;
    UT_SpinLock &operator=(const UT_SpinLock &) = delete;

    // Takes the word, waiting as the mode says. In mode 2 the call then
    // waits until some other thread calls unlock() and returns with the word
    // free; a waiter that arrives after an unlock() waits for the next one.
    void lock();

    // Frees the word.
    void unlock();

    int getMode() const { return myMode; }

    // 1 while the word is taken (for inspection only).
    int isLocked() const;

private:
    int myMode;
    UT_LockWord *myWord;
};

// Spins on the exchange, without yielding, until the word is taken. Meant
// for words held only for a few instructions.
void UTlockWord(UT_LockWord *word);

// 1 when the word was free and is now taken, else 0.
int UTtryLockWord(UT_LockWord *word);

// 1 when the word was taken within n exchanges, else 0 (n <= 0 gives 0 at
// once).
int UTlockWordTries(UT_LockWord *word, int n);

// Up to 500 exchanges without yielding, one more, then one exchange per
// millisecond of sleep until the word is taken.
void UTlockWordPolite(UT_LockWord *word);

// Frees the word.
void UTunlockWord(UT_LockWord *word);

// Writes 0 to the word.
void UTinitLockWord(UT_LockWord *word);
