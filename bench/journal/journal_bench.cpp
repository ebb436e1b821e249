// The card journal on disk, at a busy desk's rate for a year and at the encoder's top rate for
// thirty days. Run by hand, not by ctest:
//   build/bench/journal/journal_bench [FOLDER]
// FOLDER (a fresh temporary one by default) should be on the disk the desk uses: the cost of a
// record is its fsync. For each size it prints the start-up (open and the keys of the last day),
// a query for one room over thirty days, the cost of one operation's record (begin and complete,
// two fsyncs) beside a JSON Lines append with its fsync as the journal of old wrote it, and that
// cost while 20 threads loop queries. Last, the resident memory before and after 100,000 fast
// failures counted and 100,000 keys claimed and released.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "service/api/card_journal.h"
#include "service/api/idempotency_store.h"
#include "service/api/journal_line.h"
#include "service/api/scoped_idempotency_key.h"
#include "service/api/sqlite_connection.h"

namespace {

using namespace std::chrono;
using roomcard::CardJournal;
using roomcard::CardOperationRecord;

double msSince(steady_clock::time_point start) {
    return duration<double, std::milli>(steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

CardOperationRecord record(system_clock::time_point time, int n) {
    CardOperationRecord r;
    r.time = time;
    r.source = roomcard::OperationSourceKind::Api;
    r.address = "192.168.10.20";
    r.operation = n % 3 == 0 ? "read" : "write";
    r.room = std::to_string(1000 + n % 400);
    r.checkIn = "2612160312";
    r.checkOut = "2612171200";
    r.outcome = "replied";
    r.reply = "OK";
    r.durationMs = 2004;
    r.replyAfterMs = 31;
    r.requestId = "4f1c2b3a9d8e7f60514233241" + std::to_string(n);
    if (n % 2 == 0) {
        r.idempotencyKey = "stay-" + std::to_string(n);
    }
    return r;
}

/// Fills the journal in one transaction per ten thousand records: building the history is not
/// what is measured.
void fill(const std::filesystem::path& folder, int count, system_clock::time_point last, milliseconds apart) {
    {
        CardJournal journal(folder);
        journal.open();
    }
    roomcard::SqliteConnection db(folder / "journal.sqlite3", false);
    db.execute("PRAGMA synchronous=OFF");
    const auto first = last - apart * count;
    for (int done = 0; done < count;) {
        db.execute("BEGIN");
        roomcard::SqliteStatement insert(db.handle(),
                                         "INSERT INTO records (kind, time_ms, source, address, operation, "
                                         "room, check_in, check_out, outcome, "
                                         "reply, duration_ms, reply_after_ms, request_id, idempotency_key) "
                                         "VALUES ('operation', ?1, 'api', ?2, "
                                         "?3, ?4, ?5, ?6, 'replied', 'OK', 2004, 31, ?7, ?8)");
        for (int i = 0; i < 10000 && done < count; ++i, ++done) {
            const CardOperationRecord r = record(first + apart * done, done);
            insert.reset();
            insert.bind(1, duration_cast<milliseconds>(r.time.time_since_epoch()).count());
            insert.bind(2, std::string_view(*r.address)).bind(3, std::string_view(r.operation));
            insert.bind(4, std::string_view(*r.room)).bind(5, std::string_view(*r.checkIn));
            insert.bind(6, std::string_view(*r.checkOut)).bind(7, std::string_view(*r.requestId));
            insert.bind(8, r.idempotencyKey);
            insert.run();
        }
        db.execute("COMMIT");
    }
}

void measure(const char* name, const std::filesystem::path& folder, int count, milliseconds apart) {
    std::filesystem::remove_all(folder);
    const auto now = system_clock::now();
    fill(folder, count, now, apart);

    std::vector<double> startups;
    for (int run = 0; run < 5; ++run) {
        const auto start = steady_clock::now();
        CardJournal journal(folder);
        journal.open();
        roomcard::IdempotencyStore keys([] { return system_clock::now(); });
        journal.forEachKeyedSince(now - hours(24), [&](const CardOperationRecord& r) { keys.replay(r); });
        startups.push_back(msSince(start));
    }

    CardJournal journal(folder);
    journal.open();
    std::vector<double> queries;
    for (int run = 0; run < 20; ++run) {
        roomcard::JournalQuery query;
        query.room = std::to_string(1000 + run);
        query.since = now - days(30);
        query.limit = 1000;
        const auto start = steady_clock::now();
        const auto found = journal.query(query);
        queries.push_back(msSince(start));
        if (!found) {
            std::printf("query refused\n");
        }
    }

    const auto recordCost = [&](int runs, bool keyed) {
        std::vector<double> costs;
        for (int run = 0; run < runs; ++run) {
            CardOperationRecord started = record(system_clock::now(), keyed ? 2 * run : 2 * run + 1);
            started.outcome = "started";
            const auto start = steady_clock::now();
            const auto id = journal.begin(started);
            journal.complete(id.value_or(0), record(system_clock::now(), keyed ? 2 * run : 2 * run + 1));
            costs.push_back(msSince(start));
        }
        return median(costs);
    };
    const double keyed = recordCost(50, true);
    const double plain = recordCost(50, false);

    // The journal of old: one line appended and flushed to the disk per record.
    const auto lines = folder / "old-journal.jsonl";
    const int fd = ::open(lines.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::vector<double> appends;
    for (int run = 0; run < 50; ++run) {
        const std::string line = roomcard::journalLine(record(system_clock::now(), run));
        const auto start = steady_clock::now();
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
            std::perror("old journal");
        }
        appends.push_back(msSince(start));
    }
    ::close(fd);

    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    std::atomic<long> busy{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 20; ++i) {
        readers.emplace_back([&, i] {
            while (!stop) {
                roomcard::JournalQuery query;
                query.room = std::to_string(1000 + i);
                query.limit = 100;
                (journal.query(query) ? answered : busy)++;
            }
        });
    }
    const double loaded = recordCost(50, true);
    stop = true;
    for (auto& t : readers) {
        t.join();
    }

    // The status and the metrics look at the journal's health; clients may ask in a loop.
    stop = false;
    std::atomic<long> looks{0};
    std::vector<std::thread> lookers;
    for (int i = 0; i < 20; ++i) {
        lookers.emplace_back([&] {
            while (!stop) {
                journal.health();
                ++looks;
            }
        });
    }
    const double looked = recordCost(50, true);
    stop = true;
    for (auto& t : lookers) {
        t.join();
    }

    std::error_code ec;
    const auto bytes = std::filesystem::file_size(journal.path(), ec);
    std::printf("%s: %d records, %.1f MB\n", name, count, static_cast<double>(bytes) / 1e6);
    std::printf("  start-up with the keys of the last day  %8.1f ms (median of 5)\n", median(startups));
    std::printf("  one room over 30 days                   %8.2f ms (median of 20)\n", median(queries));
    std::printf("  a keyed write's record (begin+complete) %8.2f ms; its two JSON lines of old %.2f ms\n",
                keyed, 2 * median(appends));
    std::printf("  any other operation's record            %8.2f ms; its JSON line of old %.2f ms\n", plain,
                median(appends));
    std::printf(
        "  a keyed record with 20 threads querying %8.2f ms (%ld queries answered, %ld turned away)\n",
        loaded, answered.load(), busy.load());
    std::printf("  a keyed record with 20 threads asking the health %5.2f ms (%ld looks)\n", looked,
                looks.load());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::temp_directory_path() /
                       ("roomcard-journal-bench-" + std::to_string(std::random_device{}()));
    measure("a year at a busy desk (500 a day)", folder / "year", 182500, milliseconds(172800));
    measure("30 days at the encoder's top rate", folder / "top", 1296000, milliseconds(2000));

    const long before = residentKb();
    {
        CardJournal journal(folder / "flood");
        journal.open();
        roomcard::IdempotencyStore keys([] { return system_clock::now(); });
        const roomcard::CardWriteValues values{"0909", "2612160312", "2612171200"};
        for (int i = 0; i < 100000; ++i) {
            journal.countUnreached("192.168.10." + std::to_string(i % 200), "port_unavailable");
            CardOperationRecord sender = record(system_clock::now(), 2 * i);
            sender.idempotencyKey = "flood-" + std::to_string(i);
            const auto key = *roomcard::ScopedIdempotencyKey::of(sender);
            if (keys.claim(key, values, steady_clock::now() + seconds(1)).verdict ==
                roomcard::IdempotencyStore::Verdict::Run) {
                keys.release(key);
            }
        }
        std::printf("memory: %ld kB before, %ld kB after 100,000 fast failures and released keys\n", before,
                    residentKb());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
