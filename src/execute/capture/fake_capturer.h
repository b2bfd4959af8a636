// A renderer for tests: it records every page it is asked to capture and answers with bytes
// that name the capture, or with an error from a chosen capture on.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "layout/measure.h"
#include "render/capturer.h"

namespace vantle::execute::testing {

class FakeCapturer : public render::Capturer {
 public:
  struct capture {
    render::Page page;
    std::string format;
    double scale = 0;
  };

  bool available = true;
  std::optional<base::Error> failure;  // the answer of capture number failFrom on
  int failFrom = 1;
  std::optional<std::string> answer;  // the bytes of every capture; none: bytes naming it

  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
    return layout::Estimator().MeasureText(style, width);
  }
  bool Available() const override { return available; }
  base::Status Err() const override {
    if (available) return base::Ok();
    return base::Fail(base::Wrap("start browser", render::ErrUnavailable));
  }
  base::Result<std::string> Capture(const base::Context&, const render::Page& page,
                                    std::string_view format, double scale) override {
    std::lock_guard lock(mu_);
    captures_.push_back({page, std::string(format), scale});
    if (failure && static_cast<int>(captures_.size()) >= failFrom) return base::Fail(*failure);
    if (answer) return *answer;
    return fmt::format("{}-bytes-{}", format, captures_.size());
  }

  std::vector<capture> captures() const {
    std::lock_guard lock(mu_);
    return captures_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<capture> captures_;
};

}  // namespace vantle::execute::testing
