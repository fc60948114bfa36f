// Execution of a parsed template set.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/template/builtins.h"
#include "platform/template/format.h"
#include "platform/template/template.h"
#include "platform/template/tree.h"

namespace platform::text_template {

namespace detail {
namespace {

template <class T>
using Run = Result<T>;

// How a walk ended: normally, or by {{break}} or {{continue}} of the
// enclosing range.
enum class Flow { kNormal, kBreak, kContinue };

// Walks the parsed trees of one set and appends what they print to the caller's string. The dot
// travels down as an argument, while the variables, the running template's name and the nesting
// depth are members that a construct puts back when it completes. One object serves one run,
// because run adds `$` without clearing the variables.
class Executor {
 public:
  Executor(const Set& set, const Functions& functions, std::string& out)
      : set_(set), functions_(functions), out_(out) {}

  // Relies on the set holding a tree under its own name. The starting dot goes to the bottom of
  // the variable stack as `$`, and the final Flow is dropped, as no range is left to act on it.
  Run<void> run(const Ref& dot) {
    const auto it = set_.trees.find(set_.name);
    current_ = &it->first;
    vars_.emplace_back("$", dot);
    return walk(it->second, dot).transform([](Flow) {});
  }

 private:
  // The message names the template file, the place, the template running and
  // the source text that failed.
  [[gnu::noinline]] std::unexpected<Error> fail(Span at, std::string_view message) const {
    std::string context = set_.source.substr(at.begin, at.end - at.begin);
    if (context.size() > 20) {
      // The cut moves back while it stands on a UTF-8 continuation byte. If a two-byte character
      // fills bytes 19 and 20, the cut goes from 20 to 19 and the character is left out whole.
      size_t cut = 20;
      while (cut > 0 && (static_cast<unsigned char>(context[cut]) & 0xC0) == 0x80) --cut;
      context = context.substr(0, cut) + "...";
    }
    return Fault("template: " + set_.name + ":" + line_column(set_.source, at.begin) + ": executing \"" + *current_ +
                 "\" at <" + context + ">: " + std::string(message));
  }

  // Counts one level of nesting (a control body or a template call) for as
  // long as the guard lives.
  class Depth {
   public:
    // Counts before the caller tests exceeded, so a refused level is given back by the destructor
    // too. A depth equal to the limit is still allowed.
    explicit Depth(int& depth) : depth_(depth) { ++depth_; }
    ~Depth() { --depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    bool exceeded() const { return depth_ > kMaxExecDepth; }

   private:
    int& depth_;
  };

  // Tests the size before appending, so a piece that would pass the limit is left out whole and
  // the earlier output stays.
  Run<void> write(Span at, std::string_view text) {
    if (out_.size() + text.size() > kMaxOutput)
      return fail(at, "output exceeds " + std::to_string(kMaxOutput) + " bytes");
    out_.append(text);
    return {};
  }

  // An empty handle prints as a fixed text; a null value is a different case and goes to
  // print_value.
  Run<void> print(Span at, const Ref& v) {
    if (!v) return write(at, "<no value>");
    std::string text;
    print_value(*v, text);
    return write(at, text);
  }

  // A failure, break or continue skips the rest of the list and climbs to the caller, up to the
  // range that handles the signal.
  Run<Flow> walk(const NodeList& list, const Ref& dot) {
    for (const Node& node : list) {
      auto flow = walk_node(node, dot);
      if (!flow) return flow;
      if (*flow != Flow::kNormal) return flow;
    }
    return Flow::kNormal;
  }

  // The walk recurses through every control structure and template call:
  // the steps that need large frames stay out of line, so that one level of
  // nesting costs only the frames it passes through.
  Run<Flow> walk_node(const Node& node, const Ref& dot) {
    switch (node.kind) {
      case Node::Kind::kText:
        if (auto w = write(node.span, node.text); !w) return std::unexpected(w.error());
        return Flow::kNormal;
      case Node::Kind::kAction: {
        auto v = pipeline(*node.pipe, dot);
        if (!v) return std::unexpected(v.error());
        if (node.pipe->vars.empty())
          if (auto w = print(node.span, *v); !w) return std::unexpected(w.error());
        return Flow::kNormal;
      }
      case Node::Kind::kIf:
      case Node::Kind::kWith:
        return walk_if_or_with(node, dot);
      case Node::Kind::kRange:
        return walk_range(node, dot);
      case Node::Kind::kTemplate:
        return walk_template(node, dot);
      case Node::Kind::kBreak:
        return Flow::kBreak;
      case Node::Kind::kContinue:
        return Flow::kContinue;
    }
    return Flow::kNormal;
  }

  Run<Flow> walk_body(const Node& node, const NodeList& list, const Ref& dot) {
    Depth depth(depth_);
    if (depth.exceeded())
      return fail(node.span, "exceeded maximum template depth (" + std::to_string(kMaxExecDepth) + ")");
    return walk(list, dot);
  }

  [[gnu::noinline]] Run<Flow> walk_if_or_with(const Node& node, const Ref& dot) {
    // Taken before the pipeline runs, so that variables declared in the condition are visible in
    // both branches and go away with the body's own.
    const size_t mark = vars_.size();
    auto v = pipeline(*node.pipe, dot);
    if (!v) return std::unexpected(v.error());
    Run<Flow> flow = Flow::kNormal;
    // An empty handle is false without being read. Only `with` makes the tested value the new dot,
    // and its else branch keeps the old one.
    if (*v && truth(**v))
      flow = walk_body(node, node.list, node.kind == Node::Kind::kWith ? *v : dot);
    else if (!node.else_list.empty())
      flow = walk_body(node, node.else_list, dot);
    vars_.resize(mark);
    return flow;
  }

  [[gnu::noinline]] Run<Flow> walk_range(const Node& node, const Ref& dot) {
    // Two marks are needed: between outer and mark lie the loop variables the pipeline declares,
    // which last from one iteration to the next, while whatever the body adds above mark does not.
    const size_t outer = vars_.size();
    auto v = pipeline(*node.pipe, dot);
    if (!v) return std::unexpected(v.error());
    const Ref& items = *v;
    const size_t mark = vars_.size();
    const Pipe& pipe = *node.pipe;
    bool ran = false;

    // Binds the element (and the index or key) to the declared variables,
    // walks the body and forgets the body's own variables.
    auto iteration = [&](const Ref& key, const Ref& element) -> Run<Flow> {
      ran = true;
      // A single variable receives the element, not its index or key.
      if (pipe.vars.size() == 1) {
        if (auto r = bind(pipe, 0, element); !r) return std::unexpected(r.error());
      } else if (pipe.vars.size() == 2) {
        if (auto r = bind(pipe, 0, key); !r) return std::unexpected(r.error());
        if (auto r = bind(pipe, 1, element); !r) return std::unexpected(r.error());
      }
      auto flow = walk_body(node, node.list, element);
      vars_.resize(mark);
      return flow;
    };
    // Ends the loop. A failure passes through; otherwise the loop variables go before the else
    // branch runs. That branch runs only if no iteration did, and its own break or continue is
    // returned to the range outside.
    auto done = [&](Run<Flow> flow) -> Run<Flow> {
      if (!flow) return flow;
      vars_.resize(outer);
      if (!ran && !node.else_list.empty()) return walk_body(node, node.else_list, dot);
      return Flow::kNormal;
    };

    if (!items || items->is_null()) return done(Flow::kNormal);
    const Value& value = *items;
    if (const auto* list = value.get_if<List>()) {
      for (size_t i = 0; i < list->size(); ++i) {
        auto flow = iteration(own(static_cast<int64_t>(i)), part(items, (*list)[i]));
        // A break becomes normal flow, since it is meant for this loop alone. A continue needs no
        // test, having already cut the body short.
        if (!flow || *flow == Flow::kBreak) return done(flow ? Run<Flow>(Flow::kNormal) : flow);
      }
      return done(Flow::kNormal);
    }
    if (const auto* object = value.get_if<Object>(); object && !object->is_record()) {
      // Sorting pointers leaves the map untouched and copies no values. Going by key makes the
      // output independent of the order in which the map stores its entries.
      std::vector<const Object::Entry*> sorted;
      for (const auto& e : object->entries()) sorted.push_back(&e);
      std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
      for (const auto* e : sorted) {
        auto flow = iteration(own(e->first), part(items, e->second));
        if (!flow || *flow == Flow::kBreak) return done(flow ? Run<Flow>(Flow::kNormal) : flow);
      }
      return done(Flow::kNormal);
    }
    const auto* i = value.get_if<int64_t>();
    const auto* u = value.get_if<uint64_t>();
    if (i || u) {
      if (pipe.vars.size() > 1) return fail(pipe.span, "can't iterate over an integer with two variables");
      // A negative number gives no iteration and so leads to the else branch. With 3 the body sees
      // 0, 1 and 2, each as dot and as the variable, if one is given.
      const uint64_t count = i ? (*i < 0 ? 0 : static_cast<uint64_t>(*i)) : *u;
      for (uint64_t k = 0; k < count; ++k) {
        const Ref n = i ? own(static_cast<int64_t>(k)) : own(k);
        auto flow = iteration(n, n);
        if (!flow || *flow == Flow::kBreak) return done(flow ? Run<Flow>(Flow::kNormal) : flow);
      }
      return done(Flow::kNormal);
    }
    std::string shown;
    print_value(value, shown);
    return fail(pipe.span, "range can't iterate over " + shown);
  }

  // For `:=` this overwrites the slots made by the pipeline: with 5 variables on the stack and 2
  // declared, k = 0 and 1 write slots 3 and 4. That works only while the stack ends at the loop
  // variables, so each iteration must first have dropped what the body added.
  Run<void> bind(const Pipe& pipe, size_t k, const Ref& v) {
    if (!pipe.assign) {
      // The declared variables sit just below the body's mark.
      vars_[vars_.size() - pipe.vars.size() + k].second = v;
      return {};
    }
    // With `=` the variable lies outside the loop and keeps the last element after the loop ends.
    return assign(pipe.span, pipe.vars[k], v);
  }

  [[gnu::noinline]] Run<Flow> walk_template(const Node& node, const Ref& dot) {
    const auto it = set_.trees.find(node.text);
    if (it == set_.trees.end()) return fail(node.span, "template \"" + node.text + "\" not defined");
    Depth depth(depth_);
    if (depth.exceeded())
      return fail(node.span, "exceeded maximum template depth (" + std::to_string(kMaxExecDepth) + ")");
    // Stays empty when the call passes no argument. The pipeline below must run before the
    // exchange, while the caller's variables are still in place.
    Ref new_dot;
    if (node.pipe) {
      auto v = pipeline(*node.pipe, dot);
      if (!v) return std::unexpected(v.error());
      new_dot = *v;
    }
    // A called template sees only its own dot as `$`, no variables of the caller.
    auto saved_vars = std::exchange(vars_, {{"$", new_dot}});
    const std::string* saved_name = std::exchange(current_, &it->first);
    auto flow = walk(it->second, new_dot);
    vars_ = std::move(saved_vars);
    current_ = saved_name;
    if (!flow) return flow;
    // A break or continue does not cross a template call, so a range around the call goes on.
    return Flow::kNormal;
  }

  // ------------------------------------------------------------ pipelines

  Run<Ref> pipeline(const Pipe& pipe, const Ref& dot) {
    // The optional tells "no command has run yet" from a command that gave no value, which is a
    // filled optional around an empty handle. Only in the second case does the next command get a
    // piped argument.
    std::optional<Ref> value;
    for (const Command& cmd : pipe.commands) {
      auto v = command(cmd, dot, value);
      if (!v) return v;
      value = std::move(*v);
    }
    // Done after the commands, so `$x := print $x` still reads an outer `$x`. Declaring pushes a
    // new entry that hides the older one.
    for (const auto& name : pipe.vars) {
      if (pipe.assign) {
        if (auto r = assign(pipe.span, name, *value); !r) return std::unexpected(r.error());
      } else {
        vars_.emplace_back(name, *value);
      }
    }
    return *value;
  }

  // Searches from the newest entry, so the innermost variable of that name changes and those it
  // hides keep their values.
  Run<void> assign(Span at, std::string_view name, const Ref& v) {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
      if (it->first == name) return it->second = v, Run<void>();
    return fail(at, "undefined variable: " + std::string(name));
  }

  Run<Ref> variable(const Operand& op) {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
      if (it->first == op.name) return it->second;
    return fail(op.span, "undefined variable: " + op.name);
  }

  std::string_view source_of(const Operand& op) const {
    return std::string_view(set_.source).substr(op.span.begin, op.span.end - op.span.begin);
  }

  // A command whose first word is not a function takes no arguments.
  Run<void> no_arguments(const Operand& first, const Command& cmd, const std::optional<Ref>& final) {
    // A piped value counts as an argument too, so `1 | 2` is refused.
    if (cmd.args.size() > 1 || final)
      return fail(first.span, "can't give argument to non-function " + std::string(source_of(first)));
    return {};
  }

  // The first word decides what happens to the arguments: a bare function takes them, a field
  // chain refuses them at its last field, and a plain value refuses them through no_arguments.
  Run<Ref> command(const Command& cmd, const Ref& dot, const std::optional<Ref>& final) {
    const Operand& first = cmd.args.front();
    const bool has_args = cmd.args.size() > 1 || final;
    switch (first.kind) {
      case Operand::Kind::kField:
        return fields(first, dot, has_args);
      case Operand::Kind::kFunction: {
        if (first.fields.empty()) return call(first, std::span(cmd.args).subspan(1), final, dot);
        auto v = call(first, {}, std::nullopt, dot);
        if (!v) return v;
        return fields(first, *v, has_args);
      }
      case Operand::Kind::kVariable:
      case Operand::Kind::kPipe: {
        auto v = first.kind == Operand::Kind::kVariable ? variable(first) : pipeline(*first.pipe, dot);
        if (!v) return v;
        if (!first.fields.empty()) return fields(first, *v, has_args);
        if (auto r = no_arguments(first, cmd, final); !r) return std::unexpected(r.error());
        return v;
      }
      case Operand::Kind::kNil:
        return fail(first.span, "nil is not a command");
      case Operand::Kind::kDot:
      case Operand::Kind::kConstant:
        if (auto r = no_arguments(first, cmd, final); !r) return std::unexpected(r.error());
        // Constants are borrowed from the parsed tree, which must therefore stay alive for the
        // whole run.
        return first.kind == Operand::Kind::kDot ? dot : borrow(first.constant);
    }
    return fail(first.span, "unknown command");
  }

  // An operand's value when it is an argument.
  Run<Ref> argument(const Operand& op, const Ref& dot) {
    switch (op.kind) {
      case Operand::Kind::kDot:
        return dot;
      case Operand::Kind::kNil:
        return borrow(null_value());
      case Operand::Kind::kConstant:
        return borrow(op.constant);
      case Operand::Kind::kField:
        return fields(op, dot, false);
      case Operand::Kind::kVariable:
      case Operand::Kind::kPipe:
      // A function used as an argument gets none of its own: in `print f 1` the 1 goes to print.
      case Operand::Kind::kFunction: {
        auto v = op.kind == Operand::Kind::kVariable ? variable(op)
                 : op.kind == Operand::Kind::kPipe   ? pipeline(*op.pipe, dot)
                                                     : call(op, {}, std::nullopt, dot);
        if (!v || op.fields.empty()) return v;
        return fields(op, *v, false);
      }
    }
    return fail(op.span, "unknown operand");
  }

  // The field chain of `op` read from `receiver`; `has_args` tells that the
  // last field was given arguments, which a field cannot take.
  Run<Ref> fields(const Operand& op, Ref receiver, bool has_args) {
    for (size_t k = 0; k < op.fields.size(); ++k) {
      const std::string& name = op.fields[k];
      const bool last = k + 1 == op.fields.size();
      // Fields of a missing value are missing too, as a map's missing key reads.
      if (!receiver) return receiver;
      const Value& v = *receiver;
      if (const auto* object = v.get_if<Object>()) {
        if (last && has_args) return fail(op.span, name + " is not a method but has arguments");
        if (const Value* found = object->find(name)) {
          receiver = part(receiver, *found);
          continue;
        }
        // An unknown name is an error in a record but an empty handle in a map. If a map lacks
        // `a`, `.a.b` gives no value; if `a` is present but null, reading `.b` from it fails
        // below.
        if (object->is_record()) return fail(op.span, "can't evaluate field " + name + " in type record");
        receiver = Ref();
        continue;
      }
      if (v.is_null()) return fail(op.span, "nil pointer evaluating interface {}." + name);
      return fail(op.span, "can't evaluate field " + name + " in type " + type_name(v));
    }
    return receiver;
  }

  [[gnu::noinline]] Run<Ref> call(const Operand& fn, std::span<const Operand> args, const std::optional<Ref>& final,
                                  const Ref& dot) {
    // The caller's functions are looked up first and so can replace a built-in, even `and` and
    // `or`, which then have their arguments evaluated in full.
    const auto user = functions_.find(fn.name);
    const bool builtin = user == functions_.end();
    if (builtin && (fn.name == "and" || fn.name == "or")) return and_or(fn, args, final, dot);
    std::vector<Ref> values;
    values.reserve(args.size() + 1);
    for (const Operand& a : args) {
      auto v = argument(a, dot);
      if (!v) return v;
      // A missing value reaches a function as null.
      values.push_back(*v ? std::move(*v) : borrow(null_value()));
    }
    // The piped value comes last: `.X | printf "%d"` calls printf with the format and then `.X`.
    if (final) values.push_back(*final ? *final : borrow(null_value()));
    if (!builtin) {
      // User functions work on plain values, so the handles are resolved into copies; built-ins
      // get the handles and can return parts of them.
      std::vector<Value> copies;
      copies.reserve(values.size());
      for (const auto& v : values) copies.push_back(*v);
      auto r = user->second(copies);
      if (!r) return fail(fn.span, "error calling " + fn.name + ": " + r.error().text);
      return own(std::move(*r));
    }
    const Builtin f = find_builtin(fn.name);
    if (!f) return fail(fn.span, "function \"" + fn.name + "\" not defined");
    auto r = f(values);
    if (!r) return fail(fn.span, "error calling " + fn.name + ": " + r.error().text);
    // Texts built in variables never reach the output check: a doubling
    // `$s = print $s $s` must stop here, not exhaust the memory.
    if (const auto* text = (*r)->get_if<std::string>(); text && text->size() > kMaxOutput)
      return fail(fn.span, "result of " + fn.name + " exceeds " + std::to_string(kMaxOutput) + " bytes");
    return r;
  }

  // `and` and `or` stop at the first argument that decides the result and
  // yield that argument.
  Run<Ref> and_or(const Operand& fn, std::span<const Operand> args, const std::optional<Ref>& final, const Ref& dot) {
    const bool is_and = fn.name == "and";
    const size_t count = args.size() + (final ? 1 : 0);
    if (count == 0) return fail(fn.span, "wrong number of args for " + fn.name + ": want at least 1 got 0");
    Ref v;
    for (size_t k = 0; k < count; ++k) {
      if (k < args.size()) {
        auto a = argument(args[k], dot);
        if (!a) return a;
        v = std::move(*a);
      } else {
        v = *final;
      }
      const bool t = v && truth(*v);
      // One test serves both: `and` stops at a false value, `or` at a true one. In `and 1 0 f` the
      // 0 makes t false while is_and is true, so the loop ends, f is not called and 0 is the
      // result. If nothing decides, v holds the last argument.
      if (t != is_and) break;
    }
    return v ? v : borrow(null_value());
  }

  const Set& set_;
  const Functions& functions_;
  std::string& out_;
  // A stack with the newest entry last; a scope ends by shrinking it to a remembered size.
  std::vector<std::pair<std::string, Ref>> vars_;
  const std::string* current_ = nullptr;
  int depth_ = 0;
};

}  // namespace
}  // namespace detail

Output Template::execute(const Value& data, const Functions& functions) const {
  Output out;
  // The executor writes straight into out.text, so after a failure the result holds both the error
  // and the output produced before it.
  detail::Executor executor(*set_, functions, out.text);
  // Null data is "no value", so that `{{.X}}` on it prints as a missing key does.
  auto r = executor.run(data.is_null() ? detail::Ref() : detail::borrow(data));
  if (!r) out.error = std::move(r.error().text);
  return out;
}

}  // namespace platform::text_template
