# shellcheck shell=bash
# Sourced by the end-to-end scripts that start the client with a fresh preference file and want the
# feed as a guest: the first-run slides, "Explore without an account", then the guest set-up with
# a region and three categories. Uses the caller's click, find_widget, poll and fail.
pass_first_run_as_guest() {
  poll 60 find_widget "push button" "Next" || fail "the first-run slides did not show"
  click "push button" "Next"
  sleep 0.7
  click "push button" "Next"
  sleep 0.7
  click "push button" "Get Started"
  poll 30 find_widget "push button" "Explore without an account" || fail "no sign-in page after the slides"
  click "push button" "Explore without an account"
  poll 30 find_widget "push button" "Europe" || fail "the guest set-up did not open"
  click "push button" "Europe"
  click "push button" "Continue"
  poll 30 find_widget "push button" "World News" || fail "no categories on the guest set-up"
  for c in "World News" "Technology & AI" "Science & Space"; do click "push button" "$c"; done
  click "push button" "Get Started"
}
