/*
 * Builds the encoder's command frames, each enclosed by STX and ETX: three fixed ones and one
 * around a card record.
 */
#include "encoder/card_frames.h"

#include "base/card_values.h"

namespace roomcard {

namespace {

constexpr char stx = '\x02';
constexpr char etx = '\x03';

}  // namespace

std::string frame010() {
    return {stx, ' ', '0', '1', '0', etx};
}

std::string frame011() {
    return {stx, '\x19', '0', '1', '1', etx};
}

std::string frame012() {
    return {stx, '\x19', '0', '1', '2', etx};
}

std::string writeFrame(std::string_view cardRecord) {
    // Must precede the building: an ETX inside the record would end the frame early.
    checkCardRecord(cardRecord);
    std::string frame{stx, ')', '4', '2'};
    frame += cardRecord;
    frame += etx;
    return frame;
}

}  // namespace roomcard
