// The envelope of every message on the message bus, in the protobuf wire form.
#pragma once

#include <string_view>

#include "intercommon.pb.h"
#include "platform/result/result.h"

namespace proto {

// Reads the whole input as a msg.RequestCommonInterMsg: a field given twice
// keeps its last value, fields the envelope does not declare are set aside
// with the message's unknown fields, and MsgId keeps the low 32 bits of its
// varint. Truncated input, a bad varint or a length past the end fail; the
// caller drops the bus message. The caller bounds the input's length.
platform::Result<msg::RequestCommonInterMsg> ReadEnvelope(std::string_view bytes);

}  // namespace proto
