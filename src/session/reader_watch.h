// The watch over a reader that hangs while its connection stays open: the
// reader is asked for a KEEPALIVE every period and counts as lost once it has
// been silent for three of them. A reader that refuses keepalives is watched
// by TCP keepalive probes on its socket instead (a serial line has none).
// Shared by the inventory window and veltrane-cli stream; each keeps its own
// time and says the loss in its own words.
#pragma once

class CReaderSession;

// Periods of silence after which a reader asked for keepalives counts as
// lost, and the unanswered TCP probes that end the link of one that refused.
inline constexpr int kSilentKeepalivePeriods = 3;
inline constexpr int kTcpKeepaliveProbes = 3;
// The periods a reader may be asked for, in milliseconds.
inline constexpr int kShortestKeepaliveMs = 100;
inline constexpr int kLongestKeepaliveMs = 3600000;

// Asks the reader for a KEEPALIVE every periodMs (a SET_READER_CONFIG of its
// own, after the connect sequence). True when the reader accepted; otherwise
// the TCP link gets keepalive probes with that period.
bool requestKeepalives(CReaderSession& session, int periodMs);

// True when nothing has come from the reader for three periods.
bool readerSilent(const CReaderSession& session, int periodMs);

// Takes in what the reader sent while neither an inventory nor a tag access
// uses the link: keepalives are answered, the rest is discarded as a start
// would discard it, and a lost link is noted in the session's linkFailure.
// Only for a caller that knows the worker is at rest.
void takeIdleMessages(CReaderSession& session);
