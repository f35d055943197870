#pragma once
// What the list page keeps between frames.
namespace remote::app::pages::list {

struct ListState {};

}  // namespace remote::app::pages::list
