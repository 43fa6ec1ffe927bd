// The sync's reading of a server's answers, hostile ones beside honest ones: entities
// nested to 10^10 bytes and one large entity named 10,000 times (both must be refused or
// read without expansion, quickly and in little memory), and a collection's listing of
// N cards (the honest answer of that size, which bounds what the sync reads in one).
// Times are medians; the peak memory of each step is measured alone, in a child process,
// above that of reading the one-response answer.
//   bench_dav [--runs N] [CARDS...]   (default 10000 cards)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sync/dav.h"
#include "tests/support/hostile_answers.h"
#include "text/failure.h"

namespace {

using test_support::davAnswer;
using test_support::repeated;

const std::string kUrl = "https://dav.example/c/";

std::string listing(std::size_t cards) {
  std::string s = R"(<d:multistatus xmlns:d="DAV:">)";
  for (std::size_t i = 0; i < cards; ++i)
    s += "<d:response><d:href>/c/" + std::to_string(i) +
         ".vcf</d:href><d:propstat><d:prop><d:getetag>\"" + std::to_string(i * 7919) +
         "\"</d:getetag><d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
         "</d:propstat></d:response>";
  return s + "</d:multistatus>";
}

void read(const std::string& body) {
  try {
    carddav::readMultistatus(body, kUrl);
  } catch (const text::Failure&) {
  }
}

// The peak resident memory, in MB, of a child that reads `body` once.
double peakMb(const std::string& body) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    read(body);
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const long kb = u.ru_maxrss;
    (void)!::write(fds[1], &kb, sizeof kb);
    ::_exit(0);
  }
  ::close(fds[1]);
  long kb = -1;
  if (::read(fds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return kb / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::runSizes(argc, argv, {10000}, [](std::size_t cards, int runs, bool) {
    const std::string nested = test_support::nestedEntities();
    const std::string wide = test_support::wideEntity();
    const std::string one = davAnswer("", "Contacts");
    struct Step {
      const char* name;
      std::string body;
    };
    const std::vector<Step> steps = {
        {"one response (the floor)", one},
        {"entities nested to 10^10 bytes", davAnswer(nested, "&l10;")},
        {"an entity of 100 kB named 10,000 times", davAnswer(wide, repeated("&w;", 10000))},
        {"the listing of the cards", listing(cards)},
    };
    std::printf("\nmultistatus answers, a listing of %zu cards\n", cards);
    std::printf("  %-40s %10s %14s %12s\n", "answer", "median ms", "peak MB above", "bytes");
    const double floor = peakMb(one);
    for (const Step& s : steps)
      std::printf("  %-40s %10.2f %14.1f %12zu\n", s.name,
                  bench::medianSeconds(runs, [&] { read(s.body); }) * 1e3, peakMb(s.body) - floor,
                  s.body.size());
    std::fflush(stdout);
  });
}
