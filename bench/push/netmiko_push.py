#!/usr/bin/python3
# Pushes configuration lines (one per line of stdin) to a lab device with Netmiko's
# send_config_set and prints the seconds taken, connect included. The password and the enable
# secret come from the environment, never from the command line.
import os
import sys
import time

from netmiko import ConnectHandler

port = int(sys.argv[1])
lines = [l.rstrip("\n") for l in sys.stdin if l.strip()]
start = time.monotonic()
conn = ConnectHandler(device_type="cisco_ios", host="127.0.0.1", port=port, username=os.environ["BENCH_USER"],
                      password=os.environ["BENCH_PASSWORD"], secret=os.environ["BENCH_SECRET"])
conn.enable()
conn.send_config_set(lines)
conn.disconnect()
print("%.3f" % (time.monotonic() - start))
