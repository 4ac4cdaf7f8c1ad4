/*
 * Checks the Logger's one-line summary and its counters. logLine writes the four rating-jump
 * counters joined by slashes, or the latest message set in their place, and never writes past the
 * size it is given. Table lookups through a World move the separate hit and miss counters, which
 * the summary does not show. Those counters are 64-bit, so they run past 2^31.
 */
#include "Logger.h"

#include <cstring>
#include <gtest/gtest.h>

#include "EngineWorld.h"

TEST(Logger, FreshLinePrintsFourZeros) {
    Logger log;
    char buf[200];
    log.logLine(buf);
    EXPECT_STREQ(buf, "0/0/0/0");
}

TEST(Logger, LinePrintsJumpCountersInOrder) {
    Logger log;
    log.reached10000 = 1;
    log.reached20000 = 22;
    log.reached10000Large = 333;
    log.reached20000Large = -4;
    char buf[200];
    log.logLine(buf);
    EXPECT_STREQ(buf, "1/22/333/-4");
}

TEST(Logger, MessageReplacesCountersAndLatestWins) {
    Logger log;
    log.reached10000 = 7;
    log.ageCollisions = 5;
    log.setMessage("age collision");
    log.setMessage("builder fallback");
    char buf[200];
    log.logLine(buf);
    EXPECT_STREQ(buf, "builder fallback");
}

TEST(Logger, LineNeverWritesPastTheBuffer) {
    Logger log;
    // The most negative int gives the longest field, so the full line would be far longer than ten
    // characters.
    log.reached10000 = -2147483647 - 1;
    log.reached20000 = -2147483647 - 1;
    log.reached10000Large = -2147483647 - 1;
    log.reached20000Large = -2147483647 - 1;
    char buf[16];
    std::memset(buf, 'z', sizeof buf);
    // With size 10, logLine keeps nine characters and the terminator; buf[10] still holding 'z'
    // shows that nothing beyond the given size was written.
    log.logLine(buf, 10);
    EXPECT_EQ(std::strlen(buf), 9u);
    EXPECT_EQ(buf[10], 'z');
}

TEST(Logger, LookupCountersAreSeparate) {
    // Lookups in a table: each one moves exactly the counter of what it met, and none of them
    // shows in the summary line, which gives the rating jumps.
    World w;
    w.table.findOrCreate(3, 5, 2);
    struct Case {
        const char* what;
        uint32_t toMove, moved;
        uint8_t age;
        int64_t Logger::*counter;
    };
    // Each case changes one part of the stored key (3, 5, 2), or none, and names the one counter
    // its lookup must move.
    const Case cases[] = {
        {"the position itself", 3, 5, 2, &Logger::hits},
        {"its hashcodes at another age", 3, 5, 4, &Logger::ageCollisions},
        {"another key in its slot", 3 + 1009, 5, 2, &Logger::chainMisses},
        {"a bucket never used", 3, 5 + 331, 2, &Logger::bucketMisses},
    };
    for (const Case& k : cases) {
        // The copy taken before each lookup lets the loop compare differences, because earlier
        // cases have already moved the counters.
        const Logger before = w.log;
        w.table.find(k.toMove, k.moved, k.age);
        for (int64_t Logger::*c :
             {&Logger::hits, &Logger::ageCollisions, &Logger::chainMisses, &Logger::bucketMisses}) {
            EXPECT_EQ(w.log.*c - before.*c, c == k.counter ? 1 : 0) << k.what;
        }
        char line[200];
        w.log.logLine(line);
        EXPECT_STREQ(line, "0/0/0/0") << k.what;
    }
}

TEST(Logger, LookupCountersGoPastTwoToTheThirtyFirst) {
    // Minutes of thinking make billions of lookups: each counter must count on past 2^31.
    struct Counter {
        int64_t Logger::*field;
        void (Logger::*count)();
    };
    const Counter counters[] = {{&Logger::hits, &Logger::countHit},
                                {&Logger::ageCollisions, &Logger::countAgeCollision},
                                {&Logger::chainMisses, &Logger::countChainMiss},
                                {&Logger::bucketMisses, &Logger::countBucketMiss}};
    for (const Counter& c : counters) {
        Logger log;
        // Starting one below INT32_MAX, three counts end at 2^31 + 1, a value no 32-bit signed
        // counter can hold.
        log.*c.field = 2147483646;
        for (int i = 0; i < 3; ++i) {
            (log.*c.count)();
        }
        EXPECT_EQ(log.*c.field, int64_t{2147483649});
    }
}
