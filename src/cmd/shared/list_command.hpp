// The "list" command of the development-instance and inference-service families: alias "ls",
// any arguments, and the two paging flags both declare before their own: "--pageNo" (the page,
// from 1) and "--pageSize"/"-s" (items a page, 50).
//
//   auto cmd = NewPagedListCmd(c, "查询开发机列表 (DescribeDevInstances)", runList);
//   auto& o = cmd->Options<ListOptions>();
//   cmd->Flags().String("status", 0, "", "...", &o.status);
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "cli/args.hpp"
#include "cli/command.hpp"
#include "cli/io.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

// The command's options record is an O, whose int members pageNo and pageSize the paging flags
// fill; running it runs run(c, options, io). The caller declares its other flags on it.
template <class O, class Context>
std::unique_ptr<cli::Command> NewPagedListCmd(Context& c, std::string shortHelp,
                                              util::Status (*run)(Context&, const O&, cli::Io&)) {
  auto cmd = std::make_unique<cli::Command>("list", std::move(shortHelp));
  cmd->Aliases = {"ls"};
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<O>();
  auto& f = cmd->Flags();
  f.Int("pageNo", 0, 1, "页码（从 1 开始）", &o.pageNo);
  f.Int("pageSize", 's', 50, "每页数量", &o.pageSize);
  cmd->Run = [&c, &o, run](cli::RunContext& rc) { return run(c, o, rc.io); };
  return cmd;
}

}  // namespace vokt::cmd
