// A site on this test's own loopback addresses: a real Mosquitto, websockify
// serving the built dashboard and carrying its MQTT to the broker, reader
// simulators with a `veltrane-cli stream` each, and Debian's headless
// Chromium driven by puppeteer-core. Shared by the browser tests and the
// dashboard's load benchmark. Paths come from the environment CTest sets.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(path.join(process.env.VELTRANE_NPM_FOLDER, 'package.json'));
export const puppeteer = require('puppeteer-core');
export const mqtt = require('mqtt');

// Loaded machines: every wait is bounded, generously.
export const kGenerousMs = 60000;
const kPollMs = 50;
const kBrokerPort = 1883;
const kWebPort = 8080;
const kLlrpPort = 5084;
// The reads a test's subscriber keeps to look at; it counts all.
const kKeptReads = 10000;

export async function waitFor(what, condition, boundMs = kGenerousMs) {
  const giveUp = Date.now() + boundMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > giveUp) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, kPollMs));
  }
}

function accepts(host, port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

function ended(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

function stopped(child, signal = 'SIGTERM') {
  if (!child || ended(child)) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill(signal);
  });
}

export class Site {
  // login: { user, password } makes a broker that takes only that login.
  constructor(prefix = 'site-test', login = null) {
    this.prefix = prefix;
    this.login = login;
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veltrane-web-'));
    this.readers = new Map();  // name -> { simulator, stream, address }
    this.children = new Set();
    // A test process that ends without its after() leaves no server behind.
    process.once('exit', () => {
      for (const child of this.children) child.kill('SIGKILL');
    });
  }

  run(program, args, options = {}) {
    const log = fs.openSync(path.join(options.cwd ?? this.folder, `${path.basename(program)}-${this.children.size}.log`), 'a');
    const child = spawn(program, args, { cwd: this.folder, stdio: ['ignore', log, log], ...options });
    fs.closeSync(log);
    this.children.add(child);
    child.once('exit', () => this.children.delete(child));
    return child;
  }

  // The block is held by a helper for as long as this process lives: its
  // standard input is this process's pipe, closed however this process ends.
  async reserveAddresses() {
    this.holder = spawn(process.env.VELTRANE_HOLD_LOOPBACK, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    const first = await new Promise((resolve, reject) => {
      let text = '';
      this.holder.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
      this.holder.once('exit', () => reject(new Error('no loopback block')));
    });
    this.block = first.slice(0, first.lastIndexOf('.') + 1);
    this.brokerHost = `${this.block}2`;
    this.webHost = `${this.block}3`;
  }

  async start() {
    await this.reserveAddresses();
    await this.startBroker();
    this.websockify = this.run(process.env.VELTRANE_WEBSOCKIFY,
      ['--web', process.env.VELTRANE_DASHBOARD_FOLDER, `${this.webHost}:${kWebPort}`, `${this.brokerHost}:${kBrokerPort}`]);
    await waitFor('websockify to listen', () => accepts(this.webHost, kWebPort));
  }

  get pageUrl() {
    return `http://${this.webHost}:${kWebPort}/?prefix=${encodeURIComponent(this.prefix)}`;
  }

  // Where the page finds its broker by default: websockify, which served it.
  get webSocketUrl() {
    return `ws://${this.webHost}:${kWebPort}/`;
  }

  get brokerUrl() {
    return `mqtt://${this.brokerHost}:${kBrokerPort}`;
  }

  async startBroker() {
    const configuration = path.join(this.folder, 'mosquitto.conf');
    const access = ['allow_anonymous true'];
    if (this.login) {
      const passwords = path.join(this.folder, 'passwords');
      fs.writeFileSync(passwords, '');
      await new Promise((resolve, reject) => {
        spawn(process.env.VELTRANE_MOSQUITTO_PASSWD, ['-b', passwords, this.login.user, this.login.password], { stdio: 'inherit' })
          .once('exit', (code) => (code === 0 ? resolve() : reject(new Error('mosquitto_passwd failed'))));
      });
      access.splice(0, 1, 'allow_anonymous false', `password_file ${passwords}`);
    }
    fs.writeFileSync(configuration, [
      `listener ${kBrokerPort} ${this.brokerHost}`,
      ...access,
      'persistence true',
      `persistence_location ${this.folder}/`,
      // Started as root, Mosquitto would drop to its own user, who cannot write here.
      `user ${os.userInfo().username}`,
      '',
    ].join('\n'));
    this.broker = this.run(process.env.VELTRANE_MOSQUITTO, ['-c', configuration]);
    await waitFor('the broker to listen', () => accepts(this.brokerHost, kBrokerPort));
  }

  async stopBroker() {
    await stopped(this.broker);
  }

  // A simulator and its stream, named NAME in the topics. Each reader gets a
  // host of its own and a different tag population (the seed).
  async startReader(name, { tags = 6, reportRate = 0, keepaliveMs = 1000 } = {}) {
    const number = this.readers.size + 1;
    const address = `${this.block}${10 + number}`;
    const simulatorArgs = ['--bind', address, '--tags', String(tags), '--seed', String(number)];
    if (reportRate > 0) simulatorArgs.push('--report-rate', String(reportRate));
    const simulator = this.run(process.env.VELTRANE_SIM, simulatorArgs);
    await waitFor(`simulator ${name} to listen`, () => accepts(address, kLlrpPort));
    // A copy of the program in a folder of its own keeps its settings and log there.
    const folder = path.join(this.folder, name);
    fs.mkdirSync(folder);
    const cli = path.join(folder, 'veltrane-cli');
    try {
      fs.linkSync(process.env.VELTRANE_CLI, cli);
    } catch {
      fs.copyFileSync(process.env.VELTRANE_CLI, cli);
      fs.chmodSync(cli, 0o755);
    }
    const streamArgs = ['stream', '--host', address, '--mqtt', `${this.brokerHost}:${kBrokerPort}`,
                        '--topic', this.prefix, '--reader-name', name, '--keepalive-ms', String(keepaliveMs)];
    if (this.login) {
      const passwordFile = path.join(folder, 'mqtt-password');
      fs.writeFileSync(passwordFile, `${this.login.password}\n`, { mode: 0o600 });
      streamArgs.push('--mqtt-user', this.login.user, '--mqtt-password-file', passwordFile);
    }
    const stream = this.run(cli, streamArgs, { cwd: folder });
    const reader = { name, address, simulator, stream, keepaliveMs };
    this.readers.set(name, reader);
    return reader;
  }

  // A subscriber of the test's own, straight to the broker's TCP listener.
  async watch() {
    const client = mqtt.connect(this.brokerUrl, { reconnectPeriod: 500, username: this.login?.user, password: this.login?.password });
    const seen = { stats: new Map(), status: new Map(), reads: [], readCount: 0 };
    client.on('message', (topic, payload) => {
      const [, name, kind] = topic.split('/');
      if (kind === 'stats') seen.stats.set(name, JSON.parse(payload.toString()));
      else if (kind === 'status') seen.status.set(name, payload.toString());
      else if (kind === 'reads') {
        seen.readCount += 1;
        if (seen.reads.length < kKeptReads) seen.reads.push(JSON.parse(payload.toString()));
      }
    });
    client.on('connect', () => client.subscribe(`${this.prefix}/+/+`));
    await waitFor('the watcher to connect', () => client.connected);
    this.watcher = client;
    return seen;
  }

  async openBrowser() {
    this.browser = await puppeteer.launch({
      executablePath: process.env.VELTRANE_CHROMIUM,
      headless: true,
      userDataDir: fs.mkdtempSync(path.join(this.folder, 'chromium-')),
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
    });
    return this.browser;
  }

  // A page in the given browser language, its window as big as given. A page
  // behind another draws nothing (the browser runs no animation frames for it):
  // a test brings its page to the front after closing others.
  async openPage({ language = 'en-US', width = 1366, height = 768, query = '' } = {}) {
    const page = await this.browser.newPage();
    const session = await page.createCDPSession();
    // What a browser set to that language tells a page: its languages and its locale.
    await session.send('Emulation.setUserAgentOverride', { userAgent: await this.browser.userAgent(), acceptLanguage: language });
    await session.send('Emulation.setLocaleOverride', { locale: language });
    await page.setViewport({ width, height });
    page.on('pageerror', (error) => { this.pageErrors.push(String(error)); });
    await page.goto(this.pageUrl + query);
    return page;
  }

  pageErrors = [];

  async stop() {
    if (this.watcher) this.watcher.end(true);
    if (this.browser) await this.browser.close();
    // A simulator stopped with SIGSTOP must run again to end.
    for (const child of this.children) child.kill('SIGCONT');
    // Streams first: with their broker still there they end at once.
    for (const reader of this.readers.values()) await stopped(reader.stream);
    await Promise.all([...this.children].map((child) => stopped(child)));
    if (this.holder) this.holder.stdin.end();
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}
