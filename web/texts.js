// The page's texts in English and Japanese; the browser's language picks one.

const texts = {
  en: {
    title: 'Veltrane site dashboard',
    connecting: 'Connecting to the broker {url}…',
    connected: 'Broker {url} connected',
    lost: 'The broker connection is lost; reconnecting. Nothing below is live.',
    refused: 'The broker refused the login: {reason}',
    settings: 'Broker',
    brokerUrl: 'Broker URL',
    user: 'User',
    password: 'Password',
    connect: 'Connect',
    passwordNote: 'The user and password stay in this page’s memory only.',
    indexAll: 'Index every reader’s reads for “Where is this tag?”',
    prefix: 'Topic prefix: {prefix}',
    totals: 'Site',
    readers: 'Readers',
    readsPerSecond: 'Reads/s',
    dropped: 'Dropped',
    noReaders: 'No reader has published under {prefix}/ yet.',
    state: { online: 'online', 'reader-lost': 'reader lost', offline: 'offline', silent: 'silent', unknown: 'no status' },
    trouble: { drops: 'drops reads', queue: 'queue growing' },
    rate: '{n} reads/s',
    noRate: '– reads/s',
    total: 'Reads',
    queued: 'Queued',
    unacked: 'Unacked',
    inState: 'for {duration}',
    inStateAtLeast: 'for at least {duration}',
    live: 'Live reads',
    liveOf: 'Live reads of {name}',
    pickReader: 'Pick a reader’s tile to see its reads.',
    distinct: '{n} distinct EPCs in the last minute',
    epc: 'EPC',
    antenna: 'Antenna',
    rssi: 'RSSI',
    time: 'Time',
    reader: 'Reader',
    search: 'Where is this tag?',
    searchPlaceholder: 'EPC or its first digits',
    searchNote: 'From the reads taken in while this page is open, newest first. The page remembers the last {bound} tags.',
    indexSize: 'Index: {n} of {bound} tags',
    notSeen: 'Not seen since this page was opened.',
    seconds: '{n} s', minutes: '{n} min', hours: '{h} h {m} min',
  },
  ja: {
    title: 'Veltrane サイトダッシュボード',
    connecting: 'ブローカー {url} に接続しています…',
    connected: 'ブローカー {url} に接続しました',
    lost: 'ブローカーとの接続が切れました。再接続しています。以下の表示は最新ではありません。',
    refused: 'ブローカーがログインを拒否しました: {reason}',
    settings: 'ブローカー',
    brokerUrl: 'ブローカーの URL',
    user: 'ユーザー',
    password: 'パスワード',
    connect: '接続',
    passwordNote: 'ユーザーとパスワードはこのページのメモリにだけ保持されます。',
    indexAll: '「このタグはどこ?」のために全リーダーの読み取りを記録する',
    prefix: 'トピックの接頭辞: {prefix}',
    totals: 'サイト',
    readers: 'リーダー',
    readsPerSecond: '読み取り/秒',
    dropped: '破棄',
    noReaders: '{prefix}/ にはまだリーダーがありません。',
    state: { online: '稼働中', 'reader-lost': 'リーダー切断', offline: '停止', silent: '応答なし', unknown: '状態不明' },
    trouble: { drops: '読み取りを破棄', queue: '待ち行列が増加中' },
    rate: '{n} 件/秒',
    noRate: '– 件/秒',
    total: '読み取り',
    queued: '待機中',
    unacked: '未確認',
    inState: '{duration} 前から',
    inStateAtLeast: '{duration} 以上前から',
    live: 'ライブ読み取り',
    liveOf: '{name} のライブ読み取り',
    pickReader: 'リーダーのタイルを選ぶと読み取りが表示されます。',
    distinct: '直近 1 分間の異なる EPC: {n} 件',
    epc: 'EPC',
    antenna: 'アンテナ',
    rssi: 'RSSI',
    time: '時刻',
    reader: 'リーダー',
    search: 'このタグはどこ?',
    searchPlaceholder: 'EPC またはその先頭の数字',
    searchNote: 'このページを開いてから受け取った読み取りより、新しい順。最後の {bound} タグまで記憶します。',
    indexSize: '記録: {n} / {bound} タグ',
    notSeen: 'このページを開いてから読まれていません。',
    seconds: '{n} 秒', minutes: '{n} 分', hours: '{h} 時間 {m} 分',
  },
};

// The first of the browser's languages that the page has, else English.
export function pickLanguage(languages) {
  for (const language of languages) {
    const base = String(language).toLowerCase().split('-')[0];
    if (base in texts) return base;
  }
  return 'en';
}

export function textsFor(language) {
  return texts[language] ?? texts.en;
}

// Fills {name} places in a text.
export function fill(text, values) {
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}
