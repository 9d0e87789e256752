// Connections the system opens to real servers in the namespace: nginx over
// HTTP both ways, an echo server with the system closing first, and a port
// where nothing listens.
#include <gtest/gtest.h>

#include <string>

#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "net/net.h"

namespace {

constexpr double E2E_TRANSFER_SECONDS = 40;
constexpr std::uint32_t E2E_TIME_WAIT_TICKS = 120;

std::string e2e_put_request(const std::string& path, std::size_t length) {
  return "PUT " + path + " HTTP/1.0\r\nHost: 10.0.9.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A file goes up to nginx and comes back down, each way in some 60 segments
// and byte for byte, the SLIP framing bytes among them; nginx closes each
// connection after its answer, and the system's record is free once nginx has
// acknowledged the system's FIN.
TEST(E2eTcp, PutsAFileOnNginxAndGetsItBack) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eNginx nginx(E2E_KERNEL);
  ASSERT_TRUE(nginx.running()) << nginx.error_log();
  const Bytes file = e2e_pattern(20 * 1024, 0x5EED);

  E2eStream put;
  put.to_send = e2e_bytes(e2e_put_request("/up.bin", file.size()));
  put.to_send.insert(put.to_send.end(), file.begin(), file.end());
  ASSERT_TRUE(e2e_stream_connect(put, E2E_KERNEL, 80));
  system.run_until([&] { return put.ended() && e2e_records_free(); }, E2E_TRANSFER_SECONDS);
  EXPECT_TRUE(put.connected);
  EXPECT_TRUE(put.closed);
  EXPECT_FALSE(put.aborted || put.timed_out);
  EXPECT_EQ(put.acked, put.to_send.size());
  EXPECT_EQ(e2e_http_split(put.received).status_line, "HTTP/1.1 201 Created") << nginx.error_log();
  EXPECT_EQ(e2e_difference(e2e_read_file(nginx.root() + "/up.bin"), file), "");
  EXPECT_TRUE(e2e_records_free());

  E2eStream get;
  get.to_send = e2e_bytes("GET /up.bin HTTP/1.0\r\nHost: 10.0.9.1\r\n\r\n");
  ASSERT_TRUE(e2e_stream_connect(get, E2E_KERNEL, 80));
  system.run_until([&] { return get.ended() && e2e_records_free(); }, E2E_TRANSFER_SECONDS);
  EXPECT_TRUE(get.connected);
  EXPECT_TRUE(get.closed);
  EXPECT_FALSE(get.aborted || get.timed_out);
  const E2eHttpAnswer answer = e2e_http_split(get.received);
  EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(e2e_difference(answer.body, file), "");
  EXPECT_TRUE(e2e_records_free());

  const std::string log = nginx.access_log();
  EXPECT_NE(log.find("\"PUT /up.bin HTTP/1.0\" 201"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /up.bin HTTP/1.0\" 200 20480"), std::string::npos) << log;
}

// Here the system closes first: the server reads the end of the stream,
// closes in turn, and the system's record, held in TIME_WAIT, comes free
// after its 120 ticks.
TEST(E2eTcp, EchoServerSendsEverythingBackAndBothSidesClose) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eEchoServer server(E2E_KERNEL, 7070);
  ASSERT_TRUE(server.listening());
  E2eStream stream;
  stream.to_send = e2e_pattern(8 * 1024, 7);
  stream.close_after = stream.to_send.size();
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7070));
  system.run_until([&] { return stream.ended() && server.done(); }, E2E_TRANSFER_SECONDS);
  EXPECT_TRUE(stream.connected);
  EXPECT_TRUE(stream.asked_to_close);
  EXPECT_TRUE(stream.closed) << "the server's FIN";
  EXPECT_FALSE(stream.aborted || stream.timed_out);
  EXPECT_TRUE(server.peer_closed()) << "the system's FIN";
  EXPECT_EQ(e2e_difference(server.heard(), stream.to_send), "");
  EXPECT_EQ(e2e_difference(stream.received, stream.to_send), "");
  // The system's last ACK has to reach the kernel, or the kernel would repeat its FIN.
  system.run_until([] { return false; }, 0.2);
  EXPECT_FALSE(e2e_records_free()) << "TIME_WAIT holds the record";
  EXPECT_TRUE(e2e_run_fast(E2E_TIME_WAIT_TICKS, e2e_records_free));
}

TEST(E2eTcp, RefusedPortIsReportedAsAbort) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eStream stream;
  stream.to_send = e2e_bytes("anyone there?\n");
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7079));  // nothing listens
  system.run_until([&] { return stream.ended(); }, 10);
  EXPECT_TRUE(stream.aborted) << "the kernel's RST";
  EXPECT_FALSE(stream.connected || stream.closed || stream.timed_out);
  EXPECT_TRUE(e2e_records_free());
}

}  // namespace
