/* The loop of every byte of a grammar text, in the 68000's own instructions (GNU as, MIT
 * syntax), for a kit built with QV_M68K_ASM: the steps of expand_in_c in qv.c, which every other
 * build runs, with every value of the loop in a register (GCC keeps the page's end, the stop
 * byte and the bit buffer's end in memory there).
 *
 *   uint32_t qv_expand_m68k(qv_state* st, uint8_t* out, uint32_t k, uint32_t stop,
 *                           const uint16_t (*rules)[2],
 *                           qv_err (*reference)(qv_state*, uint32_t here, uint32_t remaining));
 *
 * decodes up to k bytes (at most 65,535) into out, stopping after a line end when stop's low
 * half is 0x0D, and gives how many; rules are the built-in rules (kRules), and reference is
 * qv.c's take_reference, which reads a reference's fields and enters it. With 0x10000 in stop
 * it adds the bytes given to the check sums (st->s1, st->s2); with 0x20000, it gives the byte
 * after the k-th too when that is a line end, and else leaves the stream where the k-th ended
 * (a refusal met reading that byte is not one: reading it again meets it). Every argument and the result are
 * 32 bits, so that a 16-bit int build (-mshort) calls it the same way (reference's three
 * arguments too; its result is read as a word). It keeps d2-d7 and a2-a6, as GCC's calls do,
 * and takes 100 bytes of stack below its caller's; at a reference 20 more, and reference's own
 * below them.
 *
 * Registers in the loop:
 *   a0 the state            d0 the symbol (x)
 *   a1 the next byte out    d1 scratch
 *   a2 the next stream byte d2 the bit buffer (acc), its bits from bit 31 down
 *   a3 a full stack's end   d3 its room (24 less its bits: where the next byte goes in)
 *   a4 past the stack's top d4 the bytes still to give, less one (DBF), in its low half; bit
 *   a5 scratch                 31 set inside a reference
 *   a6 the built-in rules   d5, d6 the check sums s1 and s2
 *                           d7 the stack's bottom (the stack is empty at it); scratch while a
 *                              symbol is decoded, the stack being empty then
 * The expansion stack holds stack[1] up to stack[sp] as in qv.c; a4 points past stack[sp].
 *
 * Inside a reference (bit 31 of d4), st->ref_left counts the symbols it still takes, less the
 * one being decoded: each is counted as its code is looked for, and after the last one
 * st->ref_left is 0, bit 31 still set, until the next symbol's code, where reading goes back
 * to st->ref_back. On the way out, and where a symbol is refused before it is taken, the state
 * is made what qv.c's loop leaves there. */

/* qv_state's fields (qv.c checks each against offsetof). */
#define ST_DATA 0
#define ST_BIT 4
#define ST_POS 8
#define ST_STOP 12
#define ST_PAYLOAD 16
#define ST_LEN 20
#define ST_METHOD 26
#define ST_FLAGS 27
#define ST_ERR 28
#define ST_MIN 29
#define ST_S1 30
#define ST_S2 31
#define ST_RULE_COUNT 38
#define ST_RULES 40
#define ST_WIDTH 42
#define ST_SP 43
#define ST_LIST 44
#define ST_HIGH 1900
#define ST_STACK 2828
#define ST_CODE 3756
#define ST_REF_BACK 3868
#define ST_REF_LEFT 3872
#define ST_REF_SLOT 3874

#define QV_END 16 /* code[] tables of 16 words */
#define GRAMMAR_BASE 1856 /* 256 + the built-in rules */
#define STACK_DEPTH 24
#define LINE_END 13
#define METHOD_BUILT_IN 1
#define QV_TRUNCATED 1
#define QV_BAD_RULES 5
#define QV_BAD_STREAM 6
#define REFERENCES_BIT 7 /* in st->flags: a stream with references */
#define IN_REFERENCE 31  /* the bit of d4 set inside a reference */

/* The frame: the last byte of the stream; whether the byte after the last asked for is being
 * read, and the escape's index bits (-1 until an escape counts them), set by one move; the code
 * table of the shortest length; the bytes still to give after this round of at most 4,096; and
 * what reading the byte after changes, to put back when it is no line end (d2, d4, d5, d6, a2,
 * a4, d3, the stack's top, st->ref_back and st->ref_left). */
#define LAST 0
#define PEEKING 5
#define INDEX_BITS 6
#define SHORTEST 8
#define REMAIN 12
#define SAVED 16
#define SAVED_BACK 44
#define SAVED_LEFT 48
#define LOCALS 52
/* stop's bytes in the arguments: 0x0D or 0 in its lowest, the flags above */
#define STOP_BYTE (ARGS + 15)
#define STOP_FLAGS (ARGS + 13)
#define SUMS_BIT 0  /* 0x10000 */
#define AHEAD_BIT 1 /* 0x20000 */
#define ARGS (LOCALS + 44 + 4) /* past the locals, the eleven registers kept, the return */
#define REFERENCE (ARGS + 20)
#define ROUND 4096

/* A sum modulo 255, d1 its scratch: its halves added with the carry brought round (65,536 is 1
 * modulo 255, and 65,535 is 0), then its bytes so, and 255 as 0. */
	.macro REDUCE r
	move.l \r,%d1
	swap %d1
	add.w %d1,\r
	moveq #0,%d1
	addx.w %d1,\r
	move.w \r,%d1
	lsr.w #8,%d1
	add.b %d1,\r
	moveq #0,%d1
	addx.b %d1,\r
	move.b \r,%d1
	move.l %d1,\r
	addq.b #1,%d1
	jbne 1f
	moveq #0,\r
1:
	.endm

/* The bit buffer from the bit offset in d1, empty: a2 at its byte, d3 the bits before it
 * counted against it. */
	.macro SEEK
	moveq #7,%d3
	and.w %d1,%d3
	add.w #24,%d3
	lsr.l #3,%d1
	movea.l ST_DATA(%a0),%a2
	adda.l %d1,%a2
	moveq #0,%d2
	.endm

/* A byte given: into the page, into the sums (s1 += b, s2 += s1: within 32 bits for a round
 * of 4,096 bytes from sums below 255), then the stops. */
	.macro GIVE
	move.b %d0,(%a1)+
	add.l %d0,%d5
	add.l %d5,%d6
	cmpi.b #LINE_END,%d0
	jbeq 9f
	dbf %d4,.Lloop
	jbra .Lround
9:	cmpi.b #LINE_END,STOP_BYTE(%sp)
	jbeq .Lstopped
	dbf %d4,.Lloop
	jbra .Lround
	.endm

	.text
	.even
	.globl qv_expand_m68k
	.type qv_expand_m68k, @function
qv_expand_m68k:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	lea -LOCALS(%sp),%sp
	moveq #0,%d0
	move.w ARGS+10(%sp),%d1         /* k as 16 bits, as expand's count */
	jbeq .Lreturn
	move.l #ROUND,%d4
	cmp.w %d4,%d1
	jbhi 1f
	move.w %d1,%d4
1:	sub.w %d4,%d1
	move.w %d1,REMAIN(%sp)
	subq.w #1,%d4
	movea.l ARGS(%sp),%a0
	movea.l ARGS+4(%sp),%a1
	move.l #0xFFFF,PEEKING-1(%sp)   /* not reading the byte after; no index bits yet */
	tst.w ST_REF_LEFT(%a0)
	jbeq 2f
	bset #IN_REFERENCE,%d4
2:	movea.l ARGS+16(%sp),%a6
	lea -1024(%a6),%a6              /* kRules[x - 256] at 4 x (the symbol x) */
	/* The bit buffer: from the byte of the next code. */
	move.l ST_BIT(%a0),%d1
	SEEK
	movea.l ST_DATA(%a0),%a5
	moveq #0,%d1
	move.w ST_LEN(%a0),%d1
	subq.l #1,%d1
	adda.l %d1,%a5
	move.l %a5,LAST(%sp)
	lea ST_CODE(%a0),%a5
	moveq #0,%d1
	move.b ST_MIN(%a0),%d1
	add.w %d1,%d1
	adda.w %d1,%a5
	move.l %a5,SHORTEST(%sp)        /* code[min], the first limit compared */
	moveq #0,%d5
	move.b ST_S1(%a0),%d5
	moveq #0,%d6
	move.b ST_S2(%a0),%d6
	lea ST_STACK+2(%a0),%a5
	move.l %a5,%d7
	lea ST_STACK+2+2*STACK_DEPTH(%a0),%a3
	moveq #0,%d1
	move.b ST_SP(%a0),%d1
	add.w %d1,%d1
	lea 0(%a5,%d1.w),%a4
	jbra .Lloop

	/* Steps to the places out of the loop, where a short branch (8 cycles when not taken,
	 * 12 for a long one) does not reach. */
.Lto_bad_rules:
	jbra .Lbad_rules
.Lto_file_rule:
	jbra .Lfile_rule

	/* A rule: its left symbol now, its right one later (before the loop's head, so that the
	 * branches between them are short). */
.Lrule:
	cmpa.l %a3,%a4
	jbeq .Lto_bad_rules
	cmpi.w #GRAMMAR_BASE,%d0
	jbcc .Lto_file_rule
	add.w %d0,%d0                   /* a built-in rule, from the constants */
	add.w %d0,%d0
	move.l 0(%a6,%d0.w),%d1         /* its left side in the top half, its right below */
	move.w %d1,(%a4)+
	swap %d1
	move.w %d1,%d0
	cmpi.w #256,%d0
	jbcc .Lrule
.Lgive:
	GIVE
.Lto_reference:
	jbra .Lin_reference

/* d0's top half stays 0: the sums add it whole. */
.Lloop:
	cmpa.l %d7,%a4
	jbeq .Ldecode
	move.w -(%a4),%d0               /* the stack's top */
	cmpi.w #256,%d0
	jbcc .Lrule
	GIVE

	/* The stack is empty: the next symbol's code. Whole bytes go into the bit buffer while
	 * it has room for one; past the stream's end its bits read as zeros. */
.Ldecode:
	tst.l %d4
	jbmi .Lto_reference
.Lrefill:
	tst.w %d3
	jbmi 2f
1:	cmpa.l LAST(%sp),%a2
	jbhi 2f
	moveq #0,%d1
	move.b (%a2)+,%d1
	lsl.l %d3,%d1
	or.l %d1,%d2
	subq.w #8,%d3
	jbpl 1b
2:	move.l %d2,%d1
	swap %d1                        /* the 16-bit window w */
	movea.l SHORTEST(%sp),%a5
3:	cmp.w (%a5)+,%d1                /* a compare and a step a length */
	jbhi 3b
	/* a5 at code[l + 1]: -4(a5) is code[l - 1], 28(a5) code[QV_END + l - 1] */
	move.l %a5,%d7
	sub.l %a0,%d7
	subi.w #ST_CODE+2,%d7
	lsr.w #1,%d7                    /* l */
	moveq #16,%d1
	sub.w %d7,%d1                   /* 16 - l */
	move.l %d2,%d0
	swap %d0                        /* w */
	sub.w -4(%a5),%d0
	subq.w #1,%d0
	lsr.w %d1,%d0
	add.w 2*(QV_END-2)(%a5),%d0     /* its place in the list */
	cmp.w 2*(QV_END-1)(%a5),%d0
	jbcc .Lfile_symbol
	lea ST_HIGH(%a0),%a5            /* a base symbol: its bits above 8, then its low byte */
	move.w %d0,%d1
	lsr.w #1,%d1
	jbcc 4f
	move.b 0(%a5,%d1.w),%d1
	lsr.b #4,%d1
	jbra 6f
4:	move.b 0(%a5,%d1.w),%d1
6:	and.w #15,%d1
	jbeq 5f
	lsl.w #8,%d1
5:	move.b ST_LIST(%a0,%d0.w),%d1
	move.l %d1,%d0                  /* (d1's top half is 0) */
.Lconsume:
	lsl.l %d7,%d2
	add.w %d7,%d3
	move.l %a4,%d7                  /* the stack's bottom again */
	cmpi.w #24,%d3
	jbgt .Lto_truncated
	cmpi.w #256,%d0
	jbcc .Lrule
	GIVE
.Lto_truncated:
	jbra .Ltruncated

.Lfile_symbol:                          /* GRAMMAR_BASE - 1 + code[QV_RULES + l] - ... */
	move.l %d2,%d0
	swap %d0
	neg.w %d0
	add.w -2(%a5),%d0               /* code[l] - w */
	lsr.w %d1,%d0
	neg.w %d0
	add.w 2*(2*QV_END-1)(%a5),%d0
	add.w #GRAMMAR_BASE-1,%d0
	swap %d0
	clr.w %d0
	swap %d0
	cmpi.w #GRAMMAR_BASE,%d0
	jbcs .Lconsume
	btst #0,ST_METHOD(%a0)
	jbne .Lescape
	cmp.w ST_REF_SLOT(%a0),%d0      /* a table's: the reference's code after the file rules */
	jbcs .Lconsume                  /* of its length (0xFFFF without one) */
	jbeq .Lreference
	subq.w #1,%d0
	jbra .Lconsume
	/* The escape: a file rule's index (the reference's past the last), of INDEX_BITS bits after
	 * the escape's code. After its 9 bits the buffer holds them, or the stream has no more
	 * bits. */
.Lescape:
	move.l %d6,-(%sp)
	move.w INDEX_BITS+4(%sp),%d1
	jbpl 7f
	moveq #0,%d6                    /* the fewest bits that count every file rule (and the */
	move.w ST_RULE_COUNT(%a0),%d6   /* reference) */
	btst #REFERENCES_BIT,ST_FLAGS(%a0)
	jbeq 5f
	addq.w #1,%d6
5:	moveq #0,%d1
	movea.w #1,%a5
6:	cmpa.l %d6,%a5
	jbcc 8f
	addq.w #1,%d1
	adda.l %a5,%a5
	jbra 6b
8:	move.w %d1,INDEX_BITS+4(%sp)
7:	move.l %d2,%d6
	lsl.l %d7,%d6
	swap %d6
	add.w %d1,%d7                   /* l, the index's bits with the code's */
	neg.w %d1
	add.w #16,%d1
	lsr.w %d1,%d6
	cmp.w ST_RULE_COUNT(%a0),%d6
	jbcc .Lpast_rules
	add.w %d6,%d0
	move.l (%sp)+,%d6
	jbra .Lconsume
.Lpast_rules:                           /* the index after the last file rule's: a reference */
	jbne .Lbad_stream
	btst #REFERENCES_BIT,ST_FLAGS(%a0)
	jbeq .Lbad_stream
	move.l (%sp)+,%d6
	jbra .Lreference

	/* Refusals; those of a symbol not taken leave st->ref_left as it was before it. */
.Lbad_stream:
	move.l (%sp)+,%d6
	move.b #QV_BAD_STREAM,ST_ERR(%a0)
	jbra .Lnot_taken
.Ltruncated:
	move.b #QV_TRUNCATED,ST_ERR(%a0)
.Lnot_taken:
	tst.l %d4
	jbpl .Lstopped
	addq.w #1,ST_REF_LEFT(%a0)
	jbra .Lstopped
.Lbad_reference:
	move.b #QV_BAD_STREAM,ST_ERR(%a0)
	jbra .Lstopped
.Lbad_rules:
	move.b #QV_BAD_RULES,ST_ERR(%a0)
	jbra .Lstopped

	/* Inside a reference, a symbol's code to look for: after the last symbol it takes, on
	 * after the reference; else a symbol it takes, which starts before the place it comes back
	 * to, counted. */
.Lin_reference:
	tst.w ST_REF_LEFT(%a0)
	jbne 1f
	bclr #IN_REFERENCE,%d4
	move.l ST_REF_BACK(%a0),%d1
	jbsr .Lseek
	jbra .Lrefill
1:	move.l %a2,%d1                  /* the place of this code */
	sub.l ST_DATA(%a0),%d1
	lsl.l #3,%d1
	movea.w %d3,%a5
	adda.l %d1,%a5
	lea -24(%a5),%a5
	cmpa.l ST_REF_BACK(%a0),%a5
	jbcc .Lbad_reference
	subq.w #1,ST_REF_LEFT(%a0)
	jbra .Lrefill

	/* A reference, its code of d7 bits not yet taken, the stack empty: not inside another
	 * one, reference reads its fields from the bit after its code (the code's own place
	 * from the first code given), and reading goes on at the first symbol it takes. */
.Lreference:
	move.l %a2,%d1                  /* the code's place, 24 bits more */
	sub.l ST_DATA(%a0),%d1
	lsl.l #3,%d1
	movea.w %d3,%a5
	adda.l %d1,%a5
	tst.l %d4
	jbmi .Lnested
	move.l %a5,%d1
	adda.w %d7,%a5
	lea -24(%a5),%a5
	move.l %a5,ST_BIT(%a0)
	moveq #24,%d0
	add.l ST_PAYLOAD(%a0),%d0
	sub.l %d0,%d1                   /* here */
	move.l ST_STOP(%a0),%d0         /* the bytes still to come */
	sub.l ST_POS(%a0),%d0
	add.l ARGS+4(%sp),%d0
	sub.l %a1,%d0
	movem.l %a0-%a1,-(%sp)
	move.l %d0,-(%sp)
	move.l %d1,-(%sp)
	move.l %a0,-(%sp)
	movea.l REFERENCE+20(%sp),%a5
	jsr (%a5)
	lea 12(%sp),%sp
	movem.l (%sp)+,%a0-%a1
	move.b %d0,ST_ERR(%a0)
	move.l ST_BIT(%a0),%d1          /* on from where it left the stream */
	jbsr .Lseek
	tst.b ST_ERR(%a0)
	jbne .Lstopped
	bset #IN_REFERENCE,%d4
	jbra .Ldecode
.Lnested:                               /* one inside another: refused after its code */
	lsl.l %d7,%d2
	add.w %d7,%d3
	move.b #QV_BAD_STREAM,ST_ERR(%a0)
	jbra .Lnot_taken

	/* A file rule, read in place: its two sides of `width` bits each from bit rules +
	 * 2 x width x (x - GRAMMAR_BASE) of the stream on, from the three to five bytes that
	 * hold them (qv.c's window). */
.Lfile_rule:
	subi.w #GRAMMAR_BASE,%d0
	cmp.w ST_RULE_COUNT(%a0),%d0
	jbcc .Lbad_rules                 /* a side that is no symbol */
	move.l %d7,-(%sp)
	moveq #0,%d1
	move.b ST_WIDTH(%a0),%d1
	add.w %d1,%d1
	mulu.w %d1,%d0
	moveq #0,%d1
	move.w ST_RULES(%a0),%d1
	add.l %d1,%d0                   /* the rule's first bit */
	move.l %d0,%d1
	lsr.l #3,%d1
	movea.l ST_DATA(%a0),%a5
	adda.l %d1,%a5
	and.w #7,%d0                    /* its place in the first byte */
	moveq #0,%d1
	move.b (%a5)+,%d1
	lsl.w #8,%d1
	move.b (%a5)+,%d1
	swap %d1
	move.b (%a5)+,%d1
	lsl.w #8,%d1
	moveq #0,%d7
	move.b ST_WIDTH(%a0),%d7
	add.w %d7,%d7
	add.w %d0,%d7                   /* the bits it reaches from the first byte's top */
	cmpi.w #24,%d7
	jbls 1f
	move.b (%a5)+,%d1
1:	lsl.l %d0,%d1
	cmpi.w #32,%d7
	jbls 2f
	moveq #0,%d7
	move.b (%a5),%d7
	subq.w #8,%d0
	neg.w %d0
	lsr.w %d0,%d7
	or.b %d7,%d1
2:	moveq #0,%d0
	move.b ST_WIDTH(%a0),%d0
	moveq #16,%d7
	sub.w %d0,%d7                   /* 16 - width */
	movea.l %d1,%a5
	lsl.l %d0,%d1
	swap %d1
	lsr.w %d7,%d1
	move.w %d1,(%a4)+               /* the right side, later */
	move.l %a5,%d0
	clr.w %d0
	swap %d0
	lsr.w %d7,%d0                   /* the left side, now */
	move.l (%sp)+,%d7
	cmpi.w #256,%d0
	jbcc .Lrule
	jbra .Lgive

.Lround:                                /* a round given: the next, if any */
	move.w REMAIN(%sp),%d4
	jbeq .Lahead
	jbsr .Lreduce
	move.w #ROUND,%d1
	cmp.w %d1,%d4
	jbls 1f
	move.w %d1,%d4
1:	sub.w %d4,REMAIN(%sp)
	subq.w #1,%d4
	jbra .Lloop
.Lahead:                                /* all given: the byte after too, if it is a line end */
	tst.b PEEKING(%sp)
	jbne .Lput_back                 /* it was not */
	btst #AHEAD_BIT,STOP_FLAGS(%sp)
	jbeq .Lstopped
	st PEEKING(%sp)
	movem.l %d2/%d4-%d6/%a2/%a4,SAVED(%sp)
	move.w %d3,SAVED+24(%sp)
	move.w -2(%a4),SAVED+26(%sp)    /* which the next byte's rules may write over */
	move.l ST_REF_BACK(%a0),SAVED_BACK(%sp)
	move.w ST_REF_LEFT(%a0),SAVED_LEFT(%sp)
	clr.w %d4
	jbra .Lloop
.Lput_back:                             /* not a line end, or not read: as it was before it */
	movem.l SAVED(%sp),%d2/%d4-%d6/%a2/%a4
	move.w SAVED+24(%sp),%d3
	move.w SAVED+26(%sp),-2(%a4)
	move.l SAVED_BACK(%sp),ST_REF_BACK(%a0)
	move.w SAVED_LEFT(%sp),ST_REF_LEFT(%a0)
	subq.l #1,%a1
	clr.b ST_ERR(%a0)
	clr.b PEEKING(%sp)

.Lstopped:
	tst.b PEEKING(%sp)              /* a line end after, kept; or a refusal there, put back */
	jbeq 1f
	tst.b ST_ERR(%a0)
	jbne .Lput_back
1:	tst.l %d4
	jbpl 3f
	tst.w ST_REF_LEFT(%a0)
	jbne 3f
	move.l ST_REF_BACK(%a0),%d1     /* after a reference's last symbol: on after it */
	jbsr .Lseek
3:	btst #SUMS_BIT,STOP_FLAGS(%sp)
	jbeq 2f
	jbsr .Lreduce
	move.b %d5,ST_S1(%a0)
	move.b %d6,ST_S2(%a0)
2:	move.l %a4,%d0                  /* the stack's height */
	lea ST_STACK+2(%a0),%a5
	sub.l %a5,%d0
	lsr.w #1,%d0
	move.b %d0,ST_SP(%a0)
	move.l %a2,%d0                  /* the place of the next code: past the bytes taken in, less
	                                 * the buffer's bits */
	sub.l ST_DATA(%a0),%d0
	lsl.l #3,%d0
	ext.l %d3
	add.l %d3,%d0
	moveq #24,%d1
	sub.l %d1,%d0
	move.l %d0,ST_BIT(%a0)
	move.l %a1,%d0
	sub.l ARGS+4(%sp),%d0
.Lreturn:
	lea LOCALS(%sp),%sp
	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts

/* The bit buffer from the bit offset in d1. */
.Lseek:
	SEEK
	rts

/* Both sums modulo 255. */
.Lreduce:
	REDUCE %d5
	exg %d5,%d6
	REDUCE %d5
	exg %d5,%d6
	rts
	.size qv_expand_m68k, .-qv_expand_m68k

	.section .note.GNU-stack,"",@progbits
