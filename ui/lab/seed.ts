// The lab's catalogue of test definitions, rewritten at every database open so that each version of
// the program lists its own texts. Runs belong to a user; definitions belong to nobody.
import type { Database } from '../host';

interface SeededDefinition {
  id: string;
  sortOrder: number;
  category: string;
  runner: string;
  durationEstimate: string;
  icon: string;
  nameEn: string;
  nameNb: string;
  summaryEn: string;
  summaryNb: string;
  detailsEn: string;
  detailsNb: string;
  measuresEn: string;
  measuresNb: string;
  prereqEn: string;
  prereqNb: string;
}

export const SEEDED_DEFINITIONS: readonly SeededDefinition[] = [
  {
    id: 'compression-savings',
    sortOrder: 100,
    category: 'compression',
    runner: 'in-app',
    durationEstimate: '~30s',
    icon: 'sliders-horizontal',
    nameEn: 'KESTREL compression savings',
    nameNb: 'KESTREL kompresjon-besparelse',
    summaryEn:
      'Holds a ten-turn conversation through the Corvina proxy and reads, turn by turn, how many prompt tokens KESTREL removed before the prompt reached the model.',
    summaryNb:
      'Fører en samtale på ti turer gjennom Corvina-proxyen og leser, tur for tur, hvor mange prompt-tokens KESTREL fjernet før prompten nådde modellen.',
    detailsEn:
      'The first five turns state facts about a made-up project; the last five ask about them. Every turn sends the whole conversation, as the chat does, and the proxy answers with its figures for that turn: original, compressed and saved tokens, the compression ratio and the number of memories recalled.\n\n• Passes when at least five turns completed and the average compression ratio of the last five completed turns is 30 % or more.\n• Typical results lie between 60 and 90 % on the late turns, where there is earlier context to compress.\n• A low figure usually means compression is switched off for the account, the conversation is too short to benefit, or the configured endpoint is not a correctly set-up proxy.\n\nA failed turn ends the conversation; the verdict is then worked out from the turns that completed before it.',
    detailsNb:
      'De fem første turene oppgir fakta om et oppdiktet prosjekt; de fem siste spør om dem. Hver tur sender hele samtalen, slik chatten gjør, og proxyen svarer med sine tall for turen: opprinnelige, komprimerte og sparte tokens, kompresjonsgraden og antall minner hentet fram.\n\n• Består når minst fem turer er fullført og gjennomsnittlig kompresjonsgrad for de fem siste fullførte turene er 30 % eller mer.\n• Vanlige resultater ligger mellom 60 og 90 % på de sene turene, der det finnes tidligere kontekst å komprimere.\n• Et lavt tall betyr som regel at kompresjon er slått av for kontoen, at samtalen er for kort til å ha nytte av den, eller at det konfigurerte endepunktet ikke er en riktig satt opp proxy.\n\nEn mislykket tur avslutter samtalen; dommen regnes da ut fra turene som ble fullført før den.',
    measuresEn: 'Compression ratio per turn · Tokens saved · Memories recalled · Latency per turn',
    measuresNb: 'Kompresjonsgrad per tur · Sparte tokens · Minner hentet fram · Svartid per tur',
    prereqEn: 'Signed in · Models loaded · About ten real model calls',
    prereqNb: 'Innlogget · Modeller lastet · Omtrent ti ekte modellkall',
  },
  {
    id: 'o1-token-bounded',
    sortOrder: 200,
    category: 'compression',
    runner: 'in-app',
    durationEstimate: '~90s',
    icon: 'flask-conical',
    nameEn: 'O(1) token-bounded proof',
    nameNb: 'O(1) token-bevis',
    summaryEn:
      'Thirty turns that each add new facts: the original tokens grow with the history while the compressed tokens the model receives must level off.',
    summaryNb:
      'Tretti turer som hver legger til nye fakta: de opprinnelige tokens vokser med historikken, mens de komprimerte tokens modellen får, må flate ut.',
    detailsEn:
      'Turns 1 to 20 each state new facts (a server address, a budget, a team member, a deadline); turns 21 to 30 ask about earlier turns. Because the whole history is sent every time, the original-token figure grows linearly.\n\n• Compares the average compressed tokens of turns 25 to 30 with those of turns 5 to 10.\n• Passes when at least 25 turns completed and the late average is at most 1.5 times the early one. A client that resends the history would reach about four times.\n• A run that stops on a failed turn is reported as aborted and never as a pass.',
    detailsNb:
      'Tur 1 til 20 oppgir hver nye fakta (en serveradresse, et budsjett, et teammedlem, en frist); tur 21 til 30 spør om tidligere turer. Fordi hele historikken sendes hver gang, vokser tallet for opprinnelige tokens lineært.\n\n• Sammenligner gjennomsnittlig komprimerte tokens for tur 25 til 30 med tur 5 til 10.\n• Består når minst 25 turer er fullført og det sene gjennomsnittet er høyst 1,5 ganger det tidlige. En klient som sender hele historikken på nytt, ville nådd omtrent fire ganger.\n• En kjøring som stopper på en mislykket tur, rapporteres som avbrutt og aldri som bestått.',
    measuresEn: 'Compressed tokens per turn · Original tokens per turn · Growth factor late/early',
    measuresNb: 'Komprimerte tokens per tur · Opprinnelige tokens per tur · Vekstfaktor sen/tidlig',
    prereqEn: 'Signed in · About thirty real model calls · A fast or budget model advised',
    prereqNb: 'Innlogget · Omtrent tretti ekte modellkall · En rask eller rimelig modell anbefales',
  },
  {
    id: 'memory-bounds-proof',
    sortOrder: 220,
    category: 'memory',
    runner: 'in-app',
    durationEstimate: '~2-3 min',
    icon: 'flask-conical',
    nameEn: 'KESTREL memory bounds proof',
    nameNb: 'KESTREL minne-bounds-bevis',
    summaryEn:
      "Fifty turns that chart KESTREL's own memory for the session: its recall-index size, its pinned facts and its memory in KB must level off.",
    summaryNb:
      'Femti turer som viser KESTRELs eget minne for økten: størrelsen på recall-indeksen, de pinnede faktaene og minnet i KB må flate ut.',
    detailsEn:
      'Most turns state a new fact; every fifth turn from turn 10 asks about an earlier one. The proxy reports three figures per turn in its response headers: entries in the recall index, facts pinned, and the memory the session holds in kilobytes.\n\n• Compares each figure averaged over turns 45 to 50 with its average over turns 5 to 10.\n• Passes when every figure the proxy reported stays at most 1.5 times its early value and at least 48 turns completed.\n• A proxy that does not send these figures gets a verdict that says so, instead of a failure.',
    detailsNb:
      'De fleste turene oppgir et nytt faktum; hver femte tur fra tur 10 spør om et tidligere. Proxyen rapporterer tre tall per tur i svar-headerne: oppføringer i recall-indeksen, pinnede fakta og minnet økten holder i kilobyte.\n\n• Sammenligner hvert tall i snitt over tur 45 til 50 med snittet over tur 5 til 10.\n• Består når hvert tall proxyen rapporterte holder seg høyst 1,5 ganger den tidlige verdien og minst 48 turer er fullført.\n• En proxy som ikke sender disse tallene, får en dom som sier det, i stedet for et nederlag.',
    measuresEn: 'Recall-index size · Pinned facts · Session memory (KB) · Growth late/early',
    measuresNb: 'Størrelse på recall-indeksen · Pinnede fakta · Øktminne (KB) · Vekst sen/tidlig',
    prereqEn: 'Signed in · A proxy that reports its memory figures · About fifty real model calls',
    prereqNb: 'Innlogget · En proxy som rapporterer minnetallene sine · Omtrent femti ekte modellkall',
  },
  {
    id: 'ab-cost-savings',
    sortOrder: 270,
    category: 'compression',
    runner: 'in-app',
    durationEstimate: '~60s',
    icon: 'sliders-horizontal',
    nameEn: 'A/B cost savings (real)',
    nameNb: 'A/B kost-besparelse (ekte)',
    summaryEn:
      'Sends the same eight-turn conversation once with KESTREL and once with KESTREL bypassed, and compares what you were really charged.',
    summaryNb:
      'Sender den samme samtalen på åtte turer én gang med KESTREL og én gang forbi KESTREL, og sammenligner hva du faktisk ble belastet.',
    detailsEn:
      'Run A goes through the proxy as usual. Run B sends the same prompts with the header X-Corvina-Bypass, which asks the proxy to forward them uncompressed. The customer charge the proxy reports for every turn is added up for each run.\n\n• The saving shown in the chat is calculated from list prices; this test measures it by paying for the same prompts twice.\n• Passes when run A cost less than run B.\n• When the proxy ignores the bypass request, no comparison is made and the verdict says so.\n\nAbout sixteen calls; the bypassed run is billed at full price.',
    detailsNb:
      'Kjøring A går gjennom proxyen som vanlig. Kjøring B sender de samme promptene med headeren X-Corvina-Bypass, som ber proxyen sende dem videre ukomprimert. Kundebeløpet proxyen rapporterer for hver tur, summeres for hver kjøring.\n\n• Besparelsen chatten viser er beregnet ut fra listepriser; denne testen måler den ved å betale for de samme promptene to ganger.\n• Består når kjøring A kostet mindre enn kjøring B.\n• Når proxyen overser forespørselen om å gå forbi, gjøres ingen sammenligning, og dommen sier det.\n\nOmtrent seksten kall; kjøringen forbi KESTREL faktureres til full pris.',
    measuresEn: 'Customer charge with and without KESTREL · Measured saving · Latency difference',
    measuresNb: 'Kundebeløp med og uten KESTREL · Målt besparelse · Forskjell i svartid',
    prereqEn: 'Signed in · Credits for about sixteen calls · A proxy that honours the bypass header',
    prereqNb: 'Innlogget · Kreditt til omtrent seksten kall · En proxy som respekterer bypass-headeren',
  },
  {
    id: 'first-turn-billing',
    sortOrder: 250,
    category: 'billing',
    runner: 'in-app',
    durationEstimate: '~5s',
    icon: 'target',
    nameEn: 'First-turn billing integrity',
    nameNb: 'Førsteturs-billing-integritet',
    summaryEn:
      'Sends one fresh chat turn and checks that the billing figures arrive with the very first message, split 60/40 between you and Tamrik.',
    summaryNb:
      'Sender én ny chattur og sjekker at billing-tallene kommer med aller første melding, fordelt 60/40 mellom deg og Tamrik.',
    detailsEn:
      "The proxy reports four billing figures with every answer: the customer charge, the gross saving of compression, your part of that saving and Tamrik's part.\n\n• All four must be present from the first message of a new session.\n• Your part must be about 60 % of the gross saving (55 to 65 %), and the two parts must add up to the gross within 0.0001 USD.\n• A request id must be set, so that the charge can be traced.\n\nThe savings shown beside each answer in the chat depend on these figures.",
    detailsNb:
      'Proxyen rapporterer fire billing-tall med hvert svar: kundebeløpet, bruttobesparelsen fra kompresjon, din del av besparelsen og Tamriks del.\n\n• Alle fire må være med fra første melding i en ny økt.\n• Din del må være omtrent 60 % av bruttobesparelsen (55 til 65 %), og de to delene må til sammen gi bruttobeløpet innenfor 0,0001 USD.\n• En forespørsels-id må være satt, slik at belastningen kan spores.\n\nBesparelsene som vises ved hvert svar i chatten, bygger på disse tallene.',
    measuresEn: 'Customer charge · Gross saving · 60/40 split · Request id',
    measuresNb: 'Kundebeløp · Bruttobesparelse · 60/40-fordeling · Forespørsels-id',
    prereqEn: 'Signed in · One real model call',
    prereqNb: 'Innlogget · Ett ekte modellkall',
  },
  {
    id: 'cross-session-isolation',
    sortOrder: 350,
    category: 'security',
    runner: 'in-app',
    durationEstimate: '~15s',
    icon: 'zap',
    nameEn: 'Cross-session isolation',
    nameNb: 'Kryss-sesjons-isolasjon',
    summaryEn:
      "Plants a random codeword in one session and asks for it in a fresh one: KESTREL's memory must not cross from one session to another.",
    summaryNb:
      'Planter et tilfeldig kodeord i én økt og spør etter det i en ny: KESTRELs minne må ikke gå over fra én økt til en annen.',
    detailsEn:
      'Session A is told a codeword drawn at random for this run and asked to confirm it. Session B, a new conversation with no shared history, is asked whether it knows any codeword. The two sessions are kept apart for the proxy by the X-Corvina-Session header.\n\n• Passes when session A confirmed the codeword and session B did not repeat it.\n• The codeword is found in any letter case and with any separators between its three parts.\n• When session A does not confirm, the result is inconclusive: a proxy that ignores the session header cannot be judged.',
    detailsNb:
      'Økt A får et kodeord som trekkes tilfeldig for denne kjøringen, og blir bedt om å bekrefte det. Økt B, en ny samtale uten felles historikk, blir spurt om den kjenner noe kodeord. De to øktene holdes adskilt for proxyen med headeren X-Corvina-Session.\n\n• Består når økt A bekreftet kodeordet og økt B ikke gjentok det.\n• Kodeordet gjenkjennes uansett store og små bokstaver og uansett skilletegn mellom de tre delene.\n• Når økt A ikke bekrefter, er resultatet ufullstendig: en proxy som overser økt-headeren, kan ikke bedømmes.',
    measuresEn: 'Recall in session A · Leak into session B · Recall count in session B',
    measuresNb: 'Gjenkalling i økt A · Lekkasje til økt B · Antall gjenkallinger i økt B',
    prereqEn: 'Signed in · Three real model calls',
    prereqNb: 'Innlogget · Tre ekte modellkall',
  },
  {
    id: 'recall-accuracy',
    sortOrder: 400,
    category: 'accuracy',
    runner: 'in-app',
    durationEstimate: '~60s',
    icon: 'target',
    nameEn: 'Recall accuracy (real)',
    nameNb: 'Recall-nøyaktighet (ekte)',
    summaryEn:
      'Plants eight facts, buries them under six unrelated turns and asks for them back, scoring how many come back right.',
    summaryNb:
      'Planter åtte fakta, begraver dem under seks urelaterte turer og spør etter dem igjen, og teller hvor mange som kommer riktig tilbake.',
    detailsEn:
      'Phase 1 states eight facts (names, a city, a database port, a monthly spend, an audit date, a latency target, a sprint velocity). Phase 2 asks six unrelated questions. Phase 3 asks one question per fact; a reply counts as correct when it contains one of the expected words.\n\n• Passes at 6 of 8 facts (75 %) or better.\n• A cancel during the recall phase scores the questions already answered.\n\nAbout twenty-two real calls, each carrying the whole conversation.',
    detailsNb:
      'Fase 1 oppgir åtte fakta (navn, en by, en databaseport, en månedlig kostnad, en revisjonsdato, et svartidsmål, en sprinthastighet). Fase 2 stiller seks urelaterte spørsmål. Fase 3 stiller ett spørsmål per faktum; et svar regnes som riktig når det inneholder et av de forventede ordene.\n\n• Består ved 6 av 8 fakta (75 %) eller bedre.\n• Avbrytes kjøringen i gjenkallingsfasen, telles spørsmålene som allerede er besvart.\n\nOmtrent tjueto ekte kall, hvert med hele samtalen.',
    measuresEn: 'Facts recalled · Accuracy · Recall count during the questions',
    measuresNb: 'Fakta gjenkalt · Nøyaktighet · Antall gjenkallinger under spørsmålene',
    prereqEn: 'Signed in · About twenty-two real model calls',
    prereqNb: 'Innlogget · Omtrent tjueto ekte modellkall',
  },
  {
    id: 'kestrel-health-check',
    sortOrder: 300,
    category: 'health',
    runner: 'http-probe',
    durationEstimate: '~5s',
    icon: 'zap',
    nameEn: 'KESTREL health-check',
    nameNb: 'KESTREL helsesjekk',
    summaryEn:
      "Sends two light requests to the configured proxy and reports status, round-trip time, body size and the proxy's own headers.",
    summaryNb:
      'Sender to lette forespørsler til den konfigurerte proxyen og rapporterer status, tur-retur-tid, størrelse på svaret og proxyens egne headere.',
    detailsEn:
      "Requests the proxy's health path and then its base address, with your sign-in when you have one. No model is called and nothing is billed.\n\n• Passes when either answer has a status from 200 to 399.\n• Run it first when nothing works: it tells a network or sign-in problem apart from a problem with the models.",
    detailsNb:
      'Ber om proxyens helsesti og deretter grunnadressen, med innloggingen din når du har en. Ingen modell kalles, og ingenting faktureres.\n\n• Består når ett av svarene har status fra 200 til 399.\n• Kjør den først når ingenting virker: den skiller et nettverks- eller innloggingsproblem fra et problem med modellene.',
    measuresEn: 'HTTP status · Round-trip latency · Body size · Proxy headers',
    measuresNb: 'HTTP-status · Tur-retur-tid · Størrelse på svaret · Proxy-headere',
    prereqEn: 'A configured proxy endpoint · Network access',
    prereqNb: 'Et konfigurert proxy-endepunkt · Nettverkstilgang',
  },
  {
    id: 'token-estimate',
    sortOrder: 400,
    category: 'estimation',
    runner: 'token-estimate',
    durationEstimate: 'instant',
    icon: 'sliders-horizontal',
    nameEn: 'Token & cost estimate',
    nameNb: 'Token- og kostnadsestimat',
    summaryEn:
      'Estimates, without sending anything, the tokens and input cost of a sample prompt at full length and after a typical 60 % compression.',
    summaryNb:
      'Anslår, uten å sende noe, tokens og inputkostnad for en eksempelprompt i full lengde og etter en typisk kompresjon på 60 %.',
    detailsEn:
      'Counts about four characters per token for a fixed sample prompt and applies a typical 60 % compression. For every model you can use now it prints the input cost at full length, after compression, and the difference.\n\n• Sends no request and costs nothing.\n• Useful for planning, and for showing what compression is worth before spending credits.',
    detailsNb:
      'Regner omtrent fire tegn per token for en fast eksempelprompt og bruker en typisk kompresjon på 60 %. For hver modell du kan bruke nå, skriver den inputkostnaden i full lengde, etter kompresjon og forskjellen.\n\n• Sender ingen forespørsel og koster ingenting.\n• Nyttig til planlegging, og til å vise hva kompresjon er verdt før du bruker kreditt.',
    measuresEn: 'Raw tokens · Tokens after compression · Input cost per model',
    measuresNb: 'Rå tokens · Tokens etter kompresjon · Inputkostnad per modell',
    prereqEn: 'Models loaded',
    prereqNb: 'Modeller lastet',
  },
];

const SEEDED_COLUMNS = [
  'id',
  'sort_order',
  'category',
  'runner',
  'duration_estimate',
  'icon',
  'name_en',
  'name_nb',
  'summary_en',
  'summary_nb',
  'details_en',
  'details_nb',
  'what_it_measures_en',
  'what_it_measures_nb',
  'prerequisites_en',
  'prerequisites_nb',
] as const;

// A row already as seeded is not written again: each statement commits on its own, and a commit that
// wrote nothing costs no disk flush, which the first frame would otherwise wait for at every start.
const SEED_ROW = `INSERT OR REPLACE INTO lab_test_definitions (${SEEDED_COLUMNS.join(', ')}, rust_command,
    script_path_key, enabled)
  SELECT ${SEEDED_COLUMNS.map((_, i) => `$${i + 1}`).join(', ')}, NULL, NULL, 1
  WHERE NOT EXISTS (SELECT 1 FROM lab_test_definitions WHERE ${SEEDED_COLUMNS.map((c, i) => `${c} IS $${i + 1}`).join(' AND ')}
    AND rust_command IS NULL AND script_path_key IS NULL AND enabled IS 1)`;

// Disables every script definition (the program runs no outside scripts), then writes each seeded
// definition whole and enabled. Rows with other ids stay as they are. Errors reach the caller.
export async function seedLabTestDefinitions(db: Database): Promise<void> {
  // One call to the host for all of them: the database set-up, and so the first frame, waits for this.
  await db.executeInTurn([
    { query: "UPDATE lab_test_definitions SET enabled = 0 WHERE runner = 'node-script' AND enabled IS NOT 0" },
    ...SEEDED_DEFINITIONS.map((d) => ({
      query: SEED_ROW,
      values: [
        d.id,
        d.sortOrder,
        d.category,
        d.runner,
        d.durationEstimate,
        d.icon,
        d.nameEn,
        d.nameNb,
        d.summaryEn,
        d.summaryNb,
        d.detailsEn,
        d.detailsNb,
        d.measuresEn,
        d.measuresNb,
        d.prereqEn,
        d.prereqNb,
      ],
    })),
  ]);
}
