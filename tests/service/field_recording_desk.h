#pragma once

#include <functional>
#include <string>
#include <vector>

#include "service/routes/routes.h"

namespace roomcard::test {

/// A card desk (`Desk`: CardDesk or one built on it) that records, in order, the card unit's
/// bounds, every field set and the card sequence run; what the sequence does is the deriving
/// fake's.
template <typename Desk>
class FieldRecordingDesk : public Desk {
public:
    std::vector<std::string> calls;

    void runAsOneCardOperation(const std::function<void()>& operation) override {
        calls.push_back("begin unit");
        try {
            operation();
        } catch (...) {
            calls.push_back("end unit");
            throw;
        }
        calls.push_back("end unit");
    }
    void showCardFields(const CardFieldValues& values) override { show(values); }
    void readCard() override { sequence("read"); }
    void writeCard(const CardFieldValues& values) override {
        show(values);
        sequence("write");
    }

protected:
    /// The card sequence `name` ("read" or "write"), recorded before it runs.
    virtual void runSequence(const char* name) = 0;

private:
    void show(const CardFieldValues& values) {
        calls.push_back("checkInField=" + std::string(values.checkIn));
        calls.push_back("checkOutField=" + std::string(values.checkOut));
        calls.push_back("roomNumberField=" + std::string(values.roomNumber));
    }
    void sequence(const char* name) {
        calls.push_back(name);
        runSequence(name);
    }
};

}  // namespace roomcard::test
