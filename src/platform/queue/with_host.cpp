/*
 * Wraps a queue so that messages appended through the wrapper carry a host name, while the other
 * calls pass straight to the wrapped queue, whose ownership it shares.
 */
#include "platform/queue/queue.h"

namespace platform::queue {

namespace {
class HostQueue final : public Queue {
 public:
  HostQueue(std::shared_ptr<Queue> inner, std::string host) : inner_(std::move(inner)), host_(std::move(host)) {}

  std::string String() const override { return inner_->String(); }
  Result<void> Append(Message message) override {
    // The message is this call's own copy; a "__host" value the caller had set is replaced.
    message.values["__host"] = host_;
    return inner_->Append(std::move(message));
  }
  void Register(const std::string& stream, ConsumerFunc consumer) override {
    inner_->Register(stream, std::move(consumer));
  }
  void Run() override { inner_->Run(); }
  void Shutdown() override { inner_->Shutdown(); }

 private:
  std::shared_ptr<Queue> inner_;
  std::string host_;
};
}  // namespace

std::shared_ptr<Queue> WithHost(std::shared_ptr<Queue> queue, std::string host) {
  if (!queue) return nullptr;
  return std::make_shared<HostQueue>(std::move(queue), std::move(host));
}

}  // namespace platform::queue
