/*
 * Plays the card encoder at the far end of a pseudo-terminal, which clients open through a COM
 * link. One thread runs the io_context: bytes read from the master go through the frame reader to
 * onCommand(), which records the command, looks up its reply plan and plays the reply chunk by
 * chunk through a write queue. Public calls that touch the line are posted to that thread and wait
 * for it. The plans, the records and the paused and gone flags are shared between threads under
 * `mutex_`.
 */
#include "tools/encoder_sim_core.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <future>
#include <iomanip>
#include <sstream>
#include <thread>
#include <utility>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "encoder/com_port_name.h"
#include "tools/pseudo_terminal.h"

namespace roomcard {

namespace {

// Split so that the hex escape ends after 02 and does not take in the digits 42.
const std::string replyStart{
    "\x02"
    "42"};
const std::string replyEnd{"\x03"};

/// How often the master is tried while no one has the terminal side open. The kernel tells the
/// master of the slave's close (a hang-up) but not of its next open, so this is looked for;
/// what the opener writes meanwhile waits in the line for the next try.
constexpr std::chrono::milliseconds openerPollInterval{10};

// Reading a master whose terminal side is closed fails with EIO on Linux; asio reports a read of
// zero bytes as eof. Both mean that no one has the line open, not that the line is broken.
bool isHangUp(const asio::error_code& ec) {
    return ec == asio::error::eof || (ec.category() == asio::system_category() && ec.value() == EIO);
}

/// One step of a reply: wait this long, then write these bytes.
struct ReplyChunk {
    std::chrono::milliseconds after;
    std::string bytes;
};

// Needs `plan.data` to be set, which onCommand() checks first. The plan's delay goes before
// whatever is sent first, noise or body; after noise the body follows at once, and later pieces
// wait `piecePause`.
std::vector<ReplyChunk> chunksOf(const ReplyPlan& plan) {
    std::vector<ReplyChunk> chunks;
    if (!plan.noise.empty()) {
        chunks.push_back({plan.delay, plan.noise});
    }
    const std::string body = replyStart + *plan.data + (plan.lateEtx ? std::string() : replyEnd);
    const auto pieces = static_cast<std::size_t>(std::max(1, plan.pieces));
    // Rounded up, so there are at most `pieces` chunks and sometimes fewer. "OK" makes a 6-byte
    // body: 2 pieces give 3 + 3 bytes, while 4 pieces give a size of 2 and so only 3 chunks.
    const std::size_t size = (body.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < body.size(); at += size) {
        const auto pause = chunks.empty() ? plan.delay
                           : at == 0      ? std::chrono::milliseconds{0}
                                          : plan.piecePause;
        chunks.push_back({pause, body.substr(at, size)});
    }
    // The ETX was left out of the body above and goes out alone after its own pause, so the client
    // sees an unfinished frame until then.
    if (plan.lateEtx) {
        chunks.push_back({*plan.lateEtx, replyEnd});
    }
    return chunks;
}

}  // namespace

std::map<CommandKind, ReplyPlan> EncoderSimOptions::defaultPlans() {
    std::map<CommandKind, ReplyPlan> plans;
    plans[CommandKind::read010].data = defaultCardText;
    plans[CommandKind::write].data = "OK";
    plans[CommandKind::confirm011] = {};
    plans[CommandKind::finish012] = {};
    return plans;
}

/// The line and the simulator's thread; everything in it belongs to that thread.
struct EncoderSim::Line {
    Line() : work(asio::make_work_guard(io)), master(io) {}

    // Declared before the objects built on it, so that it is destroyed after them.
    asio::io_context io;
    // Keeps run() from returning while no operation is pending.
    asio::executor_work_guard<asio::io_context::executor_type> work;
    PseudoTerminal pty;
    asio::posix::stream_descriptor master;
    asio::steady_timer openerPoll{io};
    std::array<char, 1024> readBuffer{};
    // True while a read or an opener poll is under way; it keeps pauseReading() from starting a
    // second chain of reads.
    bool reading = false;
    struct Outgoing {
        std::string bytes;
        // Called when the bytes are written, and also when they can no longer be.
        std::function<void()> done;
    };
    // The front entry is the one being written. Its bytes must stay in place until the write ends,
    // and push_back on a deque does not move existing elements.
    std::deque<Outgoing> outgoing;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::thread thread;
};

/// A reply under way: its chunks, each sent after its pause, one after the other.
struct EncoderSim::ReplyScript {
    explicit ReplyScript(asio::io_context& io) : timer(io) {}
    asio::steady_timer timer;
    std::vector<ReplyChunk> chunks;
    std::size_t next = 0;
    std::string label;
};

EncoderSim::EncoderSim(EncoderSimOptions options, Printer printer)
    : print_(std::move(printer)),
      line_(std::make_unique<Line>()),
      reader_([this](bool isFrame, std::string_view bytes) {
          if (isFrame) {
              // Copied, because the view points into the reader's own buffer.
              onCommand(std::string(bytes));
          } else {
              this->print("RX " + hexBytes(bytes) + "  stray bytes");
          }
      }),
      plans_(std::move(options.plans)) {
    const auto dir = options.portsDir.empty() ? configDirectory() / "ports" : options.portsDir;
    linkPath_ = dir / ("COM" + std::to_string(options.comNumber));
    line_->pty.link(linkPath_);
    line_->master.assign(line_->pty.releaseMaster());
    print("COM" + std::to_string(options.comNumber) + " is " + linkPath_.string() + " -> " +
          line_->pty.slavePath());
    // The first read is set up before the thread exists, so no handler can run while the
    // constructor still uses the line.
    startRead();
    line_->thread = std::thread([this] {
        // An exception that left the thread function would terminate the whole process.
        try {
            line_->io.run();
        } catch (const std::exception& e) {
            print(std::string("simulator stopped: ") + e.what());
        }
    });
}

EncoderSim::~EncoderSim() {
    // Posted because the line's objects belong to the thread. stop() makes run() return even if
    // reply timers are still pending, and after the join no handler can use `this`.
    asio::post(line_->io, [this] {
        line_->openerPoll.cancel();
        asio::error_code ignored;
        line_->master.close(ignored);
        line_->work.reset();
        line_->io.stop();
    });
    line_->thread.join();
}

std::string EncoderSim::devicePath() const {
    return line_->pty.slavePath();
}

void EncoderSim::print(const std::string& line) const {
    if (!print_) {
        return;
    }
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - line_->started);
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << std::setw(9) << elapsed.count() << "  " << line;
    print_(text.str());
}

// Applies to commands that arrive later; a reply already under way keeps the chunks it was built
// with.
void EncoderSim::setPlan(CommandKind kind, ReplyPlan plan) {
    std::lock_guard lock(mutex_);
    plans_[kind] = std::move(plan);
}

// Blocks until the write has ended, which is why the lambda may hold references to locals. It must
// not be called on the line's own thread, which would then wait for itself. Returning does not
// prove delivery, since `done` also runs when the line has gone.
void EncoderSim::send(const std::string& bytes) {
    std::promise<void> written;
    auto done = written.get_future();
    asio::post(line_->io, [this, &bytes, &written] { write(bytes, [&written] { written.set_value(); }); });
    done.wait();
}

void EncoderSim::pauseReading(bool paused) {
    std::promise<void> applied;
    auto done = applied.get_future();
    asio::post(line_->io, [this, paused, &applied] {
        {
            std::lock_guard lock(mutex_);
            paused_ = paused;
        }
        // A read that was pending when the pause began is not cancelled: its bytes are still
        // handled, and the chain stops at the next startRead(). If reading resumes before that,
        // the old chain simply goes on.
        if (!paused && !line_->reading) {
            startRead();
        }
        applied.set_value();
    });
    done.wait();
}

void EncoderSim::vanish() {
    std::promise<void> gone;
    auto done = gone.get_future();
    asio::post(line_->io, [this, &gone] {
        vanishNow();
        gone.set_value();
    });
    done.wait();
}

std::vector<ReceivedCommand> EncoderSim::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::string EncoderSim::receivedBytes() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool EncoderSim::waitForCommands(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Counts all commands since the start, so ones that came before the call satisfy it at once.
    // False means the limit passed first.
    return changed_.wait_for(lock, limit, [&] { return commands_.size() >= count; });
}

bool EncoderSim::waitForBytes(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

bool EncoderSim::readingWanted() {
    std::lock_guard lock(mutex_);
    return !paused_ && !gone_;
}

void EncoderSim::startRead() {
    if (!readingWanted()) {
        line_->reading = false;
        return;
    }
    line_->reading = true;
    line_->master.async_read_some(
        asio::buffer(line_->readBuffer), [this](const asio::error_code& ec, std::size_t n) {
            if (ec) {
                // A hang-up leaves `reading` true, as the chain goes on in awaitOpener(). An
                // aborted read comes from closing the master and ends the chain without a message.
                if (ec != asio::error::operation_aborted && line_->master.is_open() && isHangUp(ec)) {
                    awaitOpener();
                    return;
                }
                line_->reading = false;
                if (ec != asio::error::operation_aborted && line_->master.is_open()) {
                    print("read error: " + ec.message());
                }
                return;
            }
            onBytes(line_->readBuffer.data(), n);
            // Handling the bytes may have paused or removed the device, so startRead() checks
            // again before it touches the master.
            startRead();
        });
}

void EncoderSim::awaitOpener() {
    line_->openerPoll.expires_after(openerPollInterval);
    line_->openerPoll.async_wait([this](const asio::error_code& ec) {
        if (ec || !line_->master.is_open() || !readingWanted()) {
            line_->reading = false;
            return;
        }
        // A direct read tells the cases apart: data, or EAGAIN for an open but quiet line, leads
        // back to normal reading, while EIO or zero bytes means still no opener. It counts on a
        // non-blocking descriptor, as a blocking one would hold up the thread here.
        const ssize_t n =
            ::read(line_->master.native_handle(), line_->readBuffer.data(), line_->readBuffer.size());
        if (n > 0) {
            onBytes(line_->readBuffer.data(), static_cast<std::size_t>(n));
            startRead();
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            startRead();  // the terminal side is open again
        } else if (n == 0 || errno == EIO) {
            awaitOpener();
        } else {
            line_->reading = false;
            print("read error: " + std::generic_category().message(errno));
        }
    });
}

void EncoderSim::onBytes(const char* data, std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        received_.append(data, size);
    }
    // Waiters are woken before the bytes are parsed, so waitForBytes() can return before the
    // command they complete is recorded.
    changed_.notify_all();
    reader_.feed(std::string_view(data, size));
}

void EncoderSim::onCommand(const std::string& frame) {
    const auto kind = classifyCommand(frame);
    ReplyPlan plan;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({kind, frame, std::chrono::steady_clock::now()});
        if (const auto found = plans_.find(kind); found != plans_.end()) {
            // The plan is copied under the lock, so setPlan() can replace it while this reply is
            // being prepared. A kind without an entry gets a default plan.
            plan = found->second;
        }
    }
    changed_.notify_all();
    print("RX " + hexBytes(frame) + "  " + describeCommand(kind, frame));
    if (plan.vanish) {
        vanishNow();
        return;
    }
    if (!plan.data) {
        return;
    }
    auto script = std::make_shared<ReplyScript>(line_->io);
    script->chunks = chunksOf(plan);
    script->label = "reply to " + describeCommand(kind, frame);
    play(script);
}

// Each pause runs from the moment the previous chunk was queued, not from when it was written.
// Each reply has its own timer, so a command that arrives during a reply can have its chunks mixed
// in between.
void EncoderSim::play(const std::shared_ptr<ReplyScript>& script) {
    if (script->next >= script->chunks.size()) {
        return;
    }
    script->timer.expires_after(script->chunks[script->next].after);
    // The handler holds the script, so the reply lives until its last chunk is out.
    script->timer.async_wait([this, script](const asio::error_code& ec) {
        if (ec) {
            return;
        }
        // `next` moves on before the label is built, so the parts are numbered from 1.
        const auto& chunk = script->chunks[script->next++];
        const auto part =
            script->chunks.size() > 1 ? " (part " + std::to_string(script->next) + ")" : std::string();
        print("TX " + hexBytes(chunk.bytes) + "  " + script->label + part);
        write(chunk.bytes);
        play(script);
    });
}

void EncoderSim::write(std::string bytes, std::function<void()> done) {
    bool gone = false;
    {
        std::lock_guard lock(mutex_);
        gone = gone_;
    }
    if (gone) {
        if (done) {
            done();
        }
        return;
    }
    line_->outgoing.push_back({std::move(bytes), std::move(done)});
    // A size of 1 means the queue was idle and a write must be started. Otherwise the running
    // write picks this entry up when it ends; two async_write calls at once could mix their bytes.
    if (line_->outgoing.size() == 1) {
        writeNext();
    }
}

void EncoderSim::writeNext() {
    if (line_->outgoing.empty()) {
        return;
    }
    asio::async_write(line_->master, asio::buffer(line_->outgoing.front().bytes),
                      [this](const asio::error_code& ec, std::size_t) {
                          auto finished = std::move(line_->outgoing.front());
                          line_->outgoing.pop_front();
                          if (finished.done) {
                              finished.done();
                          }
                          if (ec) {
                              // The line is gone: nothing queued can go out any more.
                              for (auto& pending : line_->outgoing) {
                                  if (pending.done) {
                                      pending.done();
                                  }
                              }
                              line_->outgoing.clear();
                              return;
                          }
                          writeNext();
                      });
}

void EncoderSim::vanishNow() {
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            return;
        }
        // Set before the line is closed, so that later reads and writes see it and leave the
        // closed descriptor alone. It also makes a second call do nothing.
        gone_ = true;
    }
    line_->openerPoll.cancel();
    asio::error_code ignored;
    // Closing aborts a pending read or write. The write's handler then calls `done` for whatever
    // is still queued, which releases a waiting send().
    line_->master.close(ignored);
    line_->pty.close();
    line_->pty.unlink();
    print("device removed: " + linkPath_.string() + " unlinked and the line closed");
}

}  // namespace roomcard
