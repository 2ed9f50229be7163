// NUT's Python client (Debian's python3-nut, PyNUT.PyNUTClient) and its web
// status page (nut-cgi's upsstats.cgi, run as a CGI program from the
// command line) against the real monitor serving the NUT protocol, with the
// simulator's lines driven by the test, both against one monitor. Both read
// the maker and model under the ups.* names and show "not supported"
// without them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/nut_monitor_rig.h"

namespace mg {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kPyNut = "/usr/lib/python3/dist-packages/PyNUT.py";
constexpr const char* kUpsStats = "/usr/lib/cgi-bin/nut/upsstats.cgi";
constexpr const char* kNutTemplates = "/etc/nut";

// The client's side, as a script: `list` prints the UPS list and every
// variable, `wait STATUS` asks until ups.status is STATUS (10 s at most) and
// prints it, `fsd USER PASSWORD` sets FSD as a primary and prints the status
// after it.
constexpr const char* kClientScript = R"(import sys, time, PyNUT
port, mode = int(sys.argv[1]), sys.argv[2]
def status_vars(c):
    return {k.decode(): v.decode() for k, v in c.GetUPSVars('mainsguard').items()}
if mode == 'list':
    c = PyNUT.PyNUTClient(host='127.0.0.1', port=port)
    for name, desc in c.GetUPSList().items():
        print('UPS %s: %s' % (name.decode(), desc.decode()))
    for name, value in sorted(status_vars(c).items()):
        print('%s: %s' % (name, value))
elif mode == 'wait':
    c = PyNUT.PyNUTClient(host='127.0.0.1', port=port)
    end = time.monotonic() + 10
    status = status_vars(c)['ups.status']
    while status != sys.argv[3] and time.monotonic() < end:
        time.sleep(0.1)
        status = status_vars(c)['ups.status']
    print('ups.status: ' + status)
elif mode == 'fsd':
    c = PyNUT.PyNUTClient(host='127.0.0.1', port=port, login=sys.argv[3], password=sys.argv[4])
    print('fsd: ' + c.FSD('mainsguard'))
    print('ups.status: ' + status_vars(c)['ups.status'])
)";

class NutWebClientsE2E : public NutMonitorE2E {
 protected:
  void SetUp() override {
    if (access(kPython, X_OK) != 0 || access(kPyNut, R_OK) != 0)
      GTEST_SKIP() << "python3-nut is not installed (./test.sh installs it)";
    if (access(kUpsStats, X_OK) != 0 || !fs::exists(fs::path(kNutTemplates) / "upsstats-single.html"))
      GTEST_SKIP() << "nut-cgi is not installed (./test.sh installs it)";
    NutMonitorE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteFile(temp.Path() / "nut-client.py", kClientScript, 0600);
  }

  // Starts the monitor; its port, 0 when it did not serve.
  int Serve() {
    ups_ = StartMonitor();
    const std::size_t colon = ups_.rfind(':');
    return ups_.empty() || colon == std::string::npos ? 0 : std::stoi(ups_.substr(colon + 1));
  }

  // Runs the client script; what it printed, and its error output after a
  // failure.
  std::string Client(int port, std::vector<std::string> args) {
    args.insert(args.begin(), {(temp.Path() / "nut-client.py").string(), std::to_string(port)});
    ChildProcess p;
    p.CaptureErr();
    p.NullInput();
    if (!p.Start(kPython, args)) return "<python3 did not start>";
    const int rc = p.Wait(30000);
    return rc == 0 ? p.Seen() : p.Seen() + "<exit " + std::to_string(rc) + ">\n" + p.SeenErr();
  }

  // The single-UPS page of upsstats.cgi for the served UPS: its hosts.conf
  // and templates in a folder of the test's own.
  std::string StatusPage() {
    const fs::path conf = temp.Path() / "nut-cgi";
    fs::create_directories(conf);
    WriteFile(conf / "hosts.conf", "MONITOR " + ups_ + " \"mainsguard end-to-end\"\n", 0644);
    for (const char* t : {"upsstats.html", "upsstats-single.html"})
      fs::copy_file(fs::path(kNutTemplates) / t, conf / t, fs::copy_options::overwrite_existing);
    ChildProcess p;
    p.CaptureErr();
    p.NullInput();
    if (!p.Start(kUpsStats, {},
                 {"REQUEST_METHOD=GET", "QUERY_STRING=host=" + ups_, "NUT_CONFPATH=" + conf.string()}))
      return "<upsstats.cgi did not start>";
    const int rc = p.Wait(30000);
    return rc == 0 ? p.Seen() : p.Seen() + "<exit " + std::to_string(rc) + ">\n" + p.SeenErr();
  }

  std::string ups_;
};

// Both clients against one monitor: each reads the identity and follows
// the mains off and on, and the Python client at last sets FSD as a
// primary.
TEST_F(NutWebClientsE2E, PythonClientAndWebStatusPageFollowTheLinesAndThePythonClientSetsFsd) {
  WriteFile(temp.Path() / "nut-users.conf", "[boss]\n  password = \"pr1mary-pw\"\n  upsmon primary\n", 0600);
  const int port = Serve();
  ASSERT_NE(port, 0) << monitor.SeenErr();

  const std::string all = Client(port, {"list"});
  for (const char* line : {"UPS mainsguard: UPS on a serial line, served by mainsguard\n",
                           "ups.mfr: mainsguard\n", "ups.model: UPS on a serial line\n",
                           "device.model: UPS on a serial line\n", "ups.firmware: USV 02.07\n",
                           "ups.status: OL\n"})
    EXPECT_NE(all.find(line), std::string::npos) << "python client: " << line << " in:\n" << all;
  std::string page = StatusPage();
  EXPECT_NE(page.find("Content-type: text/html"), std::string::npos) << "status page: " << page;
  EXPECT_NE(page.find("<td>UPS on a serial line</td>"), std::string::npos) << "status page: " << page;
  EXPECT_NE(page.find("ONLINE"), std::string::npos) << "status page: " << page;
  EXPECT_EQ(page.find("[error"), std::string::npos) << "status page: " << page;

  ASSERT_TRUE(Line("mains off"));
  EXPECT_EQ(Client(port, {"wait", "OB"}), "ups.status: OB\n");
  ASSERT_TRUE(UpscSees(ups_, "ups.status", "OB\n", 5000));
  page = StatusPage();
  EXPECT_NE(page.find("ON BATTERY"), std::string::npos) << "status page: " << page;
  EXPECT_NE(page.find("<td>UPS on a serial line</td>"), std::string::npos) << "status page: " << page;
  ASSERT_TRUE(Line("mains on"));
  EXPECT_EQ(Client(port, {"wait", "OL"}), "ups.status: OL\n");

  EXPECT_EQ(Client(port, {"fsd", "boss", "pr1mary-pw"}), "fsd: OK\nups.status: FSD OL\n");
}

}  // namespace
}  // namespace mg
